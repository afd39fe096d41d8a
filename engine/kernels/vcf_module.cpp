/*
 * Binds the filter core to its voice. Knob setters on any thread go through the voice: resonance
 * as a ramp request, coarse and fine as a function run on the audio thread that ramps the
 * frequency gain to their sum. Each tick hands the two ramped gains to the core through pointers
 * taken at construction. The kernel table adapts the untyped object pointer to these members.
 */
#include "engine/kernels/vcf_module.h"

#include "engine/kernels/kernel_object.h"
#include "engine/kernels/vcf_lanes.h"

namespace qv {

// Both inputs start with gain 0; the core sees the knob values only after their ramps move.
VcfModule::VcfModule(PatchVoice& owner, int sampleRate)
    : core(sampleRate), voice(owner), frequencyInput(owner.newInput(0.0f, 0)),
      resonanceInput(owner.newInput(0.0f, 0)), frequencyGain(&frequencyInput->gain),
      resonanceGain(&resonanceInput->gain) {}

namespace {

// The knobs' sum is read when the audio thread takes the change up, not when a knob is set:
// of two knobs set at once on two threads, the change taken up last reads both.
void retune(VcfModule& m) {
    // The closure captures nothing; it reaches the module through the command.
    postToAudioThread(m.voice, &m, [](PatchVoice& voice, const EngineCommand& c) {
        VcfModule& filter = commandObject<VcfModule>(c);
        voice.rampTo(filter.frequencyInput,
                     filter.coarse.load(std::memory_order_relaxed) + filter.fine.load(std::memory_order_relaxed));
    });
}

} // namespace

void VcfModule::setCoarse(float volts) {
    coarse.store(volts, std::memory_order_relaxed);
    retune(*this);
}

void VcfModule::setFine(float volts) {
    fine.store(volts, std::memory_order_relaxed);
    retune(*this);
}

void VcfModule::setResonance(float knob) { voice.rampTo(resonanceInput, knob); }

bool VcfModule::reset() {
    // Returns what postToAudioThread returns; the core is reset on the audio thread, not here.
    return postToAudioThread(voice, this, [](PatchVoice&, const EngineCommand& c) {
        commandObject<VcfModule>(c).core.reset();
    });
}

namespace {

VcfModule& of(void* dsp) { return *static_cast<VcfModule*>(dsp); }

void* create(PatchVoice& voice, int sampleRate, int) { return new VcfModule(voice, sampleRate); }
void destroy(void* dsp) { delete &of(dsp); }
QV_KERNEL_CALL void setCutoff(void* dsp, float volts) { of(dsp).core.setCutoffCv(volts); }
// The dither comes from the module's own generator, or the engine's after useRandom.
QV_KERNEL_CALL KernelFloat process(void* dsp, float x) { return of(dsp).core.process(x, *of(dsp).random); }
QV_KERNEL_CALL void tick(void* dsp) {
    VcfModule& m = of(dsp);
    m.core.tick(*m.frequencyGain, *m.resonanceGain);
}
void setSampleRate(void* dsp, int rate) { of(dsp).core.setSampleRate(rate); }

} // namespace

ModuleKernel vcfKernel() {
    // The lane routines run the same work over several filters at once; tickLanes reuses tick for
    // each one.
    return ModuleKernel{
        .create = &create,
        .destroy = &destroy,
        .setControl = &setCutoff,
        .process = &process,
        .tick = &tick,
        .setSampleRate = &setSampleRate,
        .processLanes = &processVcfLanes,
        .tickLanes = &tickLanesOf<&tick>};
}

} // namespace qv
