/*
 * Whole files are read and written here, and text is converted between CR LF on disk and LF in
 * memory. Reads go through InputFile with a byte limit. Every failed or oversized read leaves the
 * output empty.
 */
#include "platform/textfile.h"

#include <cstdio>

namespace platform {

std::string fromTextMode(const std::string& bytes) {
  std::string text;
  text.reserve(bytes.size());
  for (size_t i = 0; i < bytes.size(); ++i) {
    // Only a CR directly before an LF is dropped, so "a\r\nb" becomes "a\nb" while "a\rb" stays as
    // it is.
    if (bytes[i] == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') continue;
    text.push_back(bytes[i]);
  }
  return text;
}

std::string toTextMode(const std::string& text) {
  std::string bytes;
  // The reserve guesses one line break per 16 characters.
  bytes.reserve(text.size() + text.size() / 16);
  for (char c : text) {
    if (c == '\n') bytes.push_back('\r');
    bytes.push_back(c);
  }
  return bytes;
}

ReadResult InputFile::read(std::string& out) {
  out.clear();
  if (opened_ != ReadResult::Read) return opened_;
  char buffer[65536];
  for (;;) {
    const long n = readSome(buffer, sizeof buffer);
    if (n == 0) return ReadResult::Read;
    // The limit is checked against the bytes actually gathered. With a limit of 10 and chunks of 8
    // and 4 bytes, the second chunk makes 12, so the read ends as TooLarge with out emptied.
    const bool grew = n > 0 && out.size() + static_cast<std::size_t>(n) > limit_;  // since it was opened
    if (n < 0 || grew) {
      out.clear();
      return grew ? ReadResult::TooLarge : ReadResult::Unreadable;
    }
    out.append(buffer, static_cast<std::size_t>(n));
  }
}

ReadResult readFile(const std::string& path, std::string& out, std::size_t limit) {
  out.clear();
  InputFile file(path, limit);
  return file.read(out);
}

ReadResult readTextFile(const std::string& path, std::string& out, std::size_t limit) {
  std::string bytes;
  const ReadResult result = readFile(path, bytes, limit);
  out = result == ReadResult::Read ? fromTextMode(bytes) : std::string();
  return result;
}

bool readBinaryFile(const std::string& path, std::string& out) {
  return readFile(path, out, kAnyFileLimit) == ReadResult::Read;
}

bool readTextFile(const std::string& path, std::string& out) {
  return readTextFile(path, out, kAnyFileLimit) == ReadResult::Read;
}

bool writeBinaryFile(const std::string& path, const std::string& bytes) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  // fclose is always called. A failed close, which is where buffered bytes are flushed, counts as
  // a failure even when fwrite succeeded.
  ok = std::fclose(f) == 0 && ok;
  return ok;
}

bool writeTextFile(const std::string& path, const std::string& text) {
  return writeBinaryFile(path, toTextMode(text));
}

}  // namespace platform
