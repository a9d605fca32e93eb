#pragma once
// A sound device that records every call with its arguments, in order. It opens with the number
// of voices it was given; a negative number is the error of a device that cannot be opened, and
// below one voice every later call fails as on a device that is not open.

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "sound/SoundDevice.h"

namespace jb::test {

class RecordingSoundDevice : public SoundDevice {
 public:
  explicit RecordingSoundDevice(std::int16_t voices = 1) : voices_(voices) {}

  std::int16_t OpenSound() override {
    ++opened;
    calls.push_back("OpenSound");
    return voices_;
  }
  void CloseSound() override { calls.push_back("CloseSound"); }
  int SetVoiceQueueSize(int voice, int bytes) override {
    return Record("SetVoiceQueueSize", {voice, bytes});
  }
  int SetVoiceEnvelope(int voice, int shape, int repeatCount) override {
    return Record("SetVoiceEnvelope", {voice, shape, repeatCount});
  }
  int SetVoiceAccent(int voice, int tempo, int volume, SoundMode mode, int pitch) override {
    return Record("SetVoiceAccent", {voice, tempo, volume, static_cast<int>(mode), pitch});
  }
  int SetVoiceNote(int voice, int value, int length, int dots) override {
    notes.push_back({value, length, dots});
    return Record("SetVoiceNote", {voice, value, length, dots});
  }
  int StartSound() override { return Record("StartSound", {}); }
  int StopSound() override { return Record("StopSound", {}); }

  struct Note {
    int value, length, dots;
  };
  // "OpenSound", "SetVoiceNote(1, 20, 24, 144)", ...
  std::vector<std::string> calls;
  std::vector<Note> notes;
  int opened = 0;

 private:
  int Record(const char* name, std::initializer_list<int> args) {
    std::string call = name;
    if (args.size() > 0) {
      call += '(';
      for (int a : args)
        call += std::to_string(a) + ", ";
      call.resize(call.size() - 2);
      call += ')';
    }
    calls.push_back(call);
    return voices_ < 1 ? sound_result::NotOpen : sound_result::Ok;
  }

  std::int16_t voices_;
};

}  // namespace jb::test
