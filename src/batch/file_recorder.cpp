// SPDX-License-Identifier: MIT
#include "batch/file_recorder.h"

namespace quorvel {

void FileRecorder::LogFileEntry(const std::string& text) {
  record_.calls.push_back([text](JobHost& host) { host.LogFileEntry(text); });
}

void FileRecorder::LogDetail(const std::string& text) {
  record_.calls.push_back([text](JobHost& host) { host.LogDetail(text); });
}

void FileRecorder::LogAppendToEntry(const std::string& text) {
  record_.calls.push_back([text](JobHost& host) { host.LogAppendToEntry(text); });
}

void FileRecorder::EntryComplete() {
  record_.entryEnd = record_.calls.size();
  record_.calls.push_back([](JobHost& host) { host.EntryComplete(); });
}

void FileRecorder::FileStarted(const std::string& path) {
  record_.calls.push_back([path](JobHost& host) { host.FileStarted(path); });
}

void FileRecorder::PhaseStarted(JobPhase phase) {
  record_.calls.push_back([phase](JobHost& host) { host.PhaseStarted(phase); });
}

void FileRecorder::FileFinished(const FileResult& result) {
  record_.calls.push_back([result](JobHost& host) { host.FileFinished(result); });
}

void FileRecorder::ShowEnds(const EndsPicture& picture) {
  record_.calls.push_back([picture](JobHost& host) { host.ShowEnds(picture); });
}

bool FileRecorder::MayStartWriting() {
  const bool may = !gate_ || gate_();
  if (may) record_.startedWriting = true;
  return may;
}

void FileRecord::ReplayWithDetail(JobHost& host, const std::string& detail) const {
  for (size_t i = 0; i < calls.size(); ++i) {
    if (i == entryEnd) host.LogDetail(detail);
    calls[i](host);
  }
  if (entryEnd >= calls.size()) host.LogDetail(detail);
}

void FileRecord::Replay(JobHost& host) const {
  for (const auto& call : calls) call(host);
  if (error) std::rethrow_exception(error);
}

}  // namespace quorvel
