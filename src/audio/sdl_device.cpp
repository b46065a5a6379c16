#include "audio/sdl_device.h"

#include <SDL.h>
#include <SDL_mixer.h>
#include <dlfcn.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <string>

#include "base/log.h"

namespace audio {
namespace {

constexpr int kOutputFrequency = 44100;
constexpr int kOutputChannels = 2;
constexpr int kOutputChunkFrames = 1024;  // about 23 ms of latency
constexpr int kMixerVolumeSteps = MIX_MAX_VOLUME;

// Set on the audio thread when a track plays to its end; taken on the GUI thread.
std::atomic<bool> g_trackFinished{false};

void SDLCALL OnMusicFinished() {
  g_trackFinished.store(true, std::memory_order_release);
}

SDL_AudioFormat SdlFormatOf(SampleType type) {
  switch (type) {
    case SampleType::kUnsigned8:
      return AUDIO_U8;
    case SampleType::kSigned16:
      return AUDIO_S16LSB;
    case SampleType::kSigned32:
      return AUDIO_S32LSB;
    case SampleType::kFloat32:
      return AUDIO_F32LSB;
  }
  return AUDIO_S16LSB;
}

// A factor in 0..1 as one of SDL_mixer's 256 panning steps.
Uint8 PanningStep(float factor) {
  return static_cast<Uint8>(std::lround(std::clamp(factor, 0.0f, 1.0f) * 255.0f));
}

void LogSdlFailure(const char* what) {
  LogLine(std::string("audio: ") + what + ": " + SDL_GetError());
}

// ALSA's own complaints (a machine without a sound card gets a screenful when SDL asks
// for the default device) go to the verbose log with ours, not to the terminal.
extern "C" void OnAlsaError(const char* file, int line, const char* function, int error,
                            const char* format, ...) {
  if (!IsVerbose())
    return;
  char text[512];
  va_list arguments;
  va_start(arguments, format);
  std::vsnprintf(text, sizeof text, format, arguments);
  va_end(arguments);
  LogLine(std::string("audio: ALSA ") + (function ? function : "") + " (" + (file ? file : "") +
          ":" + std::to_string(line) + "): " + text +
          (error != 0 ? std::string(" (error ") + std::to_string(error) + ")" : std::string()));
}

// SDL loads ALSA at run time; loading it the same way gives the same library, whose
// error handler is process-wide, so SDL's use of it reports to OnAlsaError too. The
// library stays loaded for as long as the process runs. Without ALSA there is nothing
// to quiet.
void RouteAlsaErrorsToTheLog() {
  static bool routed = false;
  if (routed)
    return;
  routed = true;
  void* alsa = ::dlopen("libasound.so.2", RTLD_NOW | RTLD_LOCAL);
  if (alsa == nullptr)
    return;
  using ErrorHandler = void (*)(const char*, int, const char*, int, const char*, ...);
  using SetErrorHandler = int (*)(ErrorHandler);
  const auto setHandler =
      reinterpret_cast<SetErrorHandler>(::dlsym(alsa, "snd_lib_error_set_handler"));
  if (setHandler == nullptr) {
    ::dlclose(alsa);
    return;
  }
  setHandler(&OnAlsaError);
}

}  // namespace

class SdlSoundBuffer;

// The open SDL mixer: format, channel allocation, master level and the live buffers.
class SdlMixer {
 public:
  SdlMixer(int frequency, SDL_AudioFormat format, int channels)
      : frequency_(frequency), format_(format), channels_(channels) {}
  ~SdlMixer() {
    Mix_HookMusicFinished(nullptr);
    Mix_HaltChannel(-1);
    Mix_CloseAudio();
    Mix_Quit();
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
  }
  SdlMixer(const SdlMixer&) = delete;
  SdlMixer& operator=(const SdlMixer&) = delete;

  int frequency() const { return frequency_; }
  SDL_AudioFormat format() const { return format_; }
  int channels() const { return channels_; }
  float masterGain() const { return masterGain_; }

  int AcquireChannel() {
    const auto free = std::find(used_.begin(), used_.end(), false);
    const int channel = static_cast<int>(free - used_.begin());
    if (free == used_.end())
      used_.push_back(true);
    else
      *free = true;
    if (channel >= Mix_AllocateChannels(-1))
      Mix_AllocateChannels(std::max(8, 2 * (channel + 1)));
    return channel;
  }
  void ReleaseChannel(int channel) { used_[static_cast<size_t>(channel)] = false; }

  void Register(SdlSoundBuffer* buffer) { live_.push_back(buffer); }
  void Unregister(SdlSoundBuffer* buffer) { std::erase(live_, buffer); }
  void SetMasterGain(float gain);

 private:
  int frequency_;
  SDL_AudioFormat format_;
  int channels_;
  float masterGain_ = 1.0f;
  std::vector<bool> used_;
  std::vector<SdlSoundBuffer*> live_;
};

// One sound on its own mixer channel. The chunk points into `samples_`, which the
// buffer owns (the chunk is made without taking ownership).
class SdlSoundBuffer final : public SoundBuffer {
 public:
  SdlSoundBuffer(std::shared_ptr<SdlMixer> mixer, std::vector<uint8_t> samples)
      : mixer_(std::move(mixer)), samples_(std::move(samples)) {
    chunk_ = Mix_QuickLoad_RAW(samples_.data(), static_cast<Uint32>(samples_.size()));
    channel_ = mixer_->AcquireChannel();
    mixer_->Register(this);
  }
  ~SdlSoundBuffer() override {
    Mix_HaltChannel(channel_);
    Mix_FreeChunk(chunk_);
    mixer_->Unregister(this);
    mixer_->ReleaseChannel(channel_);
  }
  SdlSoundBuffer(const SdlSoundBuffer&) = delete;
  SdlSoundBuffer& operator=(const SdlSoundBuffer&) = delete;

  bool valid() const { return chunk_ != nullptr; }

  void PlayFromStart(bool looping) override {
    // Halting first: SDL_mixer drops a channel's effects (our panning) whenever a
    // playback on it ends, so the factors are set again for every playback.
    Mix_HaltChannel(channel_);
    ApplyFactors();
    Mix_PlayChannel(channel_, chunk_, looping ? -1 : 0);
  }
  void Stop() override { Mix_HaltChannel(channel_); }
  void SetVolume(int32_t hundredthsDb) override {
    level_ = ClampLevel(hundredthsDb);
    ApplyFactorsIfPlaying();
  }
  void SetPan(int32_t hundredthsDb) override {
    pan_ = ClampPan(hundredthsDb);
    ApplyFactorsIfPlaying();
  }

  void ApplyFactorsIfPlaying() {
    if (Mix_Playing(channel_))
      ApplyFactors();
  }

 private:
  void ApplyFactors() {
    const float gain = GainOf(level_) * mixer_->masterGain();
    const StereoGains pan = PanGains(pan_);
    Mix_SetPanning(channel_, PanningStep(gain * pan.left), PanningStep(gain * pan.right));
  }

  std::shared_ptr<SdlMixer> mixer_;
  std::vector<uint8_t> samples_;
  Mix_Chunk* chunk_ = nullptr;
  int channel_ = 0;
  int32_t level_ = kFullLevel;
  int32_t pan_ = 0;
};

void SdlMixer::SetMasterGain(float gain) {
  masterGain_ = gain;
  for (SdlSoundBuffer* buffer : live_)
    buffer->ApplyFactorsIfPlaying();
}

struct SdlDevice::MusicState {
  Mix_Music* music = nullptr;
  std::shared_ptr<const std::vector<uint8_t>> bytes;  // what `music` decodes from

  // Halts and frees the track. SDL_mixer reports a halt through the finished hook as
  // well; that report is dropped here, and so is an end that came just before.
  void Release() {
    if (music) {
      Mix_HaltMusic();
      Mix_FreeMusic(music);
      music = nullptr;
    }
    bytes.reset();
    g_trackFinished.store(false, std::memory_order_release);
  }
};

std::unique_ptr<SdlDevice> SdlDevice::Open() {
  static std::weak_ptr<SdlMixer> openMixer;
  if (!openMixer.expired()) {
    LogLine("audio: the output is already open");
    return nullptr;
  }
  RouteAlsaErrorsToTheLog();
  // The name that sound servers show for our stream.
  SDL_SetHint(SDL_HINT_AUDIO_DEVICE_APP_NAME, "Quenlow");
  // SDL would otherwise turn SIGINT and SIGTERM into quit events of its own, which no
  // one reads here: the application decides what a stop signal does.
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
    LogSdlFailure("no audio subsystem");
    return nullptr;
  }
  Mix_Init(MIX_INIT_MP3 | MIX_INIT_OGG);  // decoders that are missing only limit the formats
  if (Mix_OpenAudioDevice(kOutputFrequency, AUDIO_S16SYS, kOutputChannels, kOutputChunkFrames,
                          nullptr, 0) != 0) {
    LogSdlFailure("no audio device");
    Mix_Quit();
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    return nullptr;
  }
  int frequency = 0;
  Uint16 format = 0;
  int channels = 0;
  Mix_QuerySpec(&frequency, &format, &channels);
  auto mixer = std::make_shared<SdlMixer>(frequency, format, channels);
  openMixer = mixer;
  g_trackFinished.store(false);
  Mix_HookMusicFinished(OnMusicFinished);
  return std::unique_ptr<SdlDevice>(new SdlDevice(std::move(mixer)));
}

SdlDevice::SdlDevice(std::shared_ptr<SdlMixer> mixer)
    : mixer_(std::move(mixer)), music_(std::make_unique<MusicState>()) {}

SdlDevice::~SdlDevice() {
  music_->Release();
}

std::shared_ptr<SoundBuffer> SdlDevice::CreateSoundBuffer(const PcmFormat& format,
                                                          std::span<const uint8_t> frames) {
  const uint32_t frameBytes = format.BytesPerFrame();
  if (frames.empty() || frameBytes == 0 || frames.size() % frameBytes != 0)
    return nullptr;
  SDL_AudioCVT cvt;
  if (SDL_BuildAudioCVT(&cvt, SdlFormatOf(format.sampleType), static_cast<Uint8>(format.channels),
                        static_cast<int>(format.framesPerSecond), mixer_->format(),
                        static_cast<Uint8>(mixer_->channels()), mixer_->frequency()) < 0) {
    LogSdlFailure("sound format not convertible");
    return nullptr;
  }
  std::vector<uint8_t> samples;
  if (cvt.needed) {
    samples.resize(frames.size() * static_cast<size_t>(cvt.len_mult));
    std::copy(frames.begin(), frames.end(), samples.begin());
    cvt.buf = samples.data();
    cvt.len = static_cast<int>(frames.size());
    if (SDL_ConvertAudio(&cvt) != 0) {
      LogSdlFailure("sound conversion failed");
      return nullptr;
    }
    samples.resize(static_cast<size_t>(cvt.len_cvt));
  } else {
    samples.assign(frames.begin(), frames.end());
  }
  if (samples.empty())
    return nullptr;
  auto buffer = std::make_shared<SdlSoundBuffer>(mixer_, std::move(samples));
  if (!buffer->valid()) {
    LogSdlFailure("sound buffer not created");
    return nullptr;
  }
  return buffer;
}

void SdlDevice::SetMasterVolume(int32_t hundredthsDb) {
  mixer_->SetMasterGain(GainOf(hundredthsDb));
}

bool SdlDevice::PlayMusic(std::shared_ptr<const std::vector<uint8_t>> encoded) {
  music_->Release();
  if (!encoded || encoded->empty() || encoded->size() > static_cast<size_t>(INT32_MAX))
    return false;
  SDL_RWops* source = SDL_RWFromConstMem(encoded->data(), static_cast<int>(encoded->size()));
  music_->music = Mix_LoadMUS_RW(source, 1);
  music_->bytes = std::move(encoded);
  return StartLoadedMusic();
}

bool SdlDevice::PlayMusicFile(const std::filesystem::path& path) {
  music_->Release();
  music_->music = Mix_LoadMUS(path.c_str());
  return StartLoadedMusic();
}

bool SdlDevice::StartLoadedMusic() {
  if (!music_->music) {
    LogSdlFailure("track does not decode");
    music_->Release();
    return false;
  }
  if (Mix_PlayMusic(music_->music, 0) != 0) {  // 0: once, no repeats
    LogSdlFailure("track does not play");
    music_->Release();
    return false;
  }
  return true;
}

void SdlDevice::StopMusic() {
  music_->Release();
}

void SdlDevice::SetMusicVolume(int32_t hundredthsDb) {
  Mix_VolumeMusic(static_cast<int>(std::lround(GainOf(hundredthsDb) * kMixerVolumeSteps)));
}

bool SdlDevice::TakeTrackFinished() {
  return g_trackFinished.exchange(false, std::memory_order_acq_rel);
}

}  // namespace audio
