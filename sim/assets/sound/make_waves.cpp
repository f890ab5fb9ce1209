// Writes the vehicle's three wave files (22050 Hz, mono, 16-bit PCM) into the folder given as
// the only argument: Tank-go.wav (engine loop), Tank-start.wav (engine start), LASER.wav (laser
// shot). The synthesis uses integer arithmetic only, so the bytes are the same on every machine.
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace {

const uint32_t kRate = 22050;

// A phase accumulator: a full cycle is 2^32.
struct Oscillator {
    uint32_t phase = 0;
    // Advances by one sample at a frequency given in millihertz.
    void Step(uint64_t milliHertz) {
        phase += uint32_t((milliHertz << 32) / (uint64_t(kRate) * 1000));
    }
    int32_t Saw() const { return int32_t(phase >> 16) - 32768; }
    int32_t Square() const { return phase < 0x80000000u ? 32767 : -32767; }
    int32_t Triangle() const {
        int32_t t = int32_t(phase >> 16);
        return t < 32768 ? t * 2 - 32768 : (65535 - t) * 2 - 32767;
    }
};

struct Noise {
    uint32_t state;
    explicit Noise(uint32_t seed) : state(seed) {}
    int32_t Next() {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return int32_t(state >> 16) - 32768;
    }
};

int16_t Clip(int64_t v) {
    if (v > 32767) return 32767;
    if (v < -32767) return -32767;
    return int16_t(v);
}

// Value of a linear ramp from `from` to `to` at sample i of n.
int64_t Ramp(int64_t from, int64_t to, uint32_t i, uint32_t n) {
    return from + (to - from) * int64_t(i) / int64_t(n);
}

// About 1 s of low rumble: a 55 Hz sawtooth and low-passed noise, pulsing eight times per
// second. Whole cycles of both, so the loop joins without a click.
std::vector<int16_t> EngineLoop() {
    const uint32_t n = kRate;
    std::vector<int16_t> samples(n);
    Oscillator body, pulse;
    Noise noise(0x4b455354u);
    int32_t rumble = 0;
    for (uint32_t i = 0; i < n; ++i) {
        body.Step(55000);
        pulse.Step(8000);
        rumble += (noise.Next() - rumble) >> 4;
        int64_t level = 20000 + (pulse.Triangle() >> 2);  // 0.45 .. 0.75 of full scale
        int64_t mix = (body.Saw() * 5 + rumble * 3) / 8;
        samples[i] = Clip(mix * level / 32768);
    }
    return samples;
}

// 1.5 s engine start: the rumble's pitch rises from 20 Hz to 60 Hz while it swells.
std::vector<int16_t> EngineStart() {
    const uint32_t n = kRate * 3 / 2;
    std::vector<int16_t> samples(n);
    Oscillator body, pulse;
    Noise noise(0x53544152u);
    int32_t rumble = 0;
    for (uint32_t i = 0; i < n; ++i) {
        body.Step(uint64_t(Ramp(20000, 60000, i, n)));
        pulse.Step(uint64_t(Ramp(3000, 9000, i, n)));
        rumble += (noise.Next() - rumble) >> 3;
        int64_t swell = Ramp(4000, 26000, i, n) + (pulse.Triangle() >> 3);
        int64_t mix = (body.Saw() * 5 + rumble * 3) / 8;
        samples[i] = Clip(mix * swell / 32768);
    }
    return samples;
}

// 0.4 s laser zap: a square wave falling from 2400 Hz to 300 Hz, fading out.
std::vector<int16_t> LaserShot() {
    const uint32_t n = kRate * 2 / 5;
    std::vector<int16_t> samples(n);
    Oscillator tone, buzz;
    for (uint32_t i = 0; i < n; ++i) {
        tone.Step(uint64_t(Ramp(2400000, 300000, i, n)));
        buzz.Step(uint64_t(Ramp(4800000, 600000, i, n)));
        int64_t fade = Ramp(28000, 0, i, n);
        int64_t mix = (tone.Square() * 3 + buzz.Triangle()) / 4;
        samples[i] = Clip(mix * fade / 32768);
    }
    return samples;
}

void Put32(std::vector<unsigned char>& out, uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back((unsigned char)(v >> (8 * i)));
}
void Put16(std::vector<unsigned char>& out, uint16_t v) {
    out.push_back((unsigned char)(v & 0xff));
    out.push_back((unsigned char)(v >> 8));
}
void PutTag(std::vector<unsigned char>& out, const char* tag) {
    out.insert(out.end(), tag, tag + 4);
}

bool WriteWave(const std::filesystem::path& path, const std::vector<int16_t>& samples) {
    const uint32_t dataBytes = uint32_t(samples.size() * 2);
    std::vector<unsigned char> out;
    out.reserve(44 + dataBytes);
    PutTag(out, "RIFF");
    Put32(out, 36 + dataBytes);
    PutTag(out, "WAVE");
    PutTag(out, "fmt ");
    Put32(out, 16);
    Put16(out, 1);  // PCM
    Put16(out, 1);  // mono
    Put32(out, kRate);
    Put32(out, kRate * 2);  // bytes per second
    Put16(out, 2);          // bytes per sample frame
    Put16(out, 16);         // bits per sample
    PutTag(out, "data");
    Put32(out, dataBytes);
    for (int16_t s : samples) Put16(out, uint16_t(s));

    FILE* file = fopen(path.u8string().c_str(), "wb");
    if (!file) return false;
    bool ok = fwrite(out.data(), 1, out.size(), file) == out.size();
    ok = fclose(file) == 0 && ok;
    return ok;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        fprintf(stderr, "usage: %s OUTPUT_FOLDER\n", argv[0]);
        return 2;
    }
    // The folder as UTF-8 text (the Windows build runs with UTF-8 as its code page).
    std::filesystem::path folder = std::filesystem::u8path(argv[1]);
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    if (error) {
        fprintf(stderr, "%s: cannot create folder: %s\n", folder.u8string().c_str(),
                error.message().c_str());
        return 1;
    }
    struct {
        const char* name;
        std::vector<int16_t> samples;
    } waves[] = {
        {"Tank-go.wav", EngineLoop()},
        {"Tank-start.wav", EngineStart()},
        {"LASER.wav", LaserShot()},
    };
    for (const auto& wave : waves) {
        std::filesystem::path path = folder / wave.name;
        if (!WriteWave(path, wave.samples)) {
            fprintf(stderr, "%s: cannot write the wave file\n", path.u8string().c_str());
            return 1;
        }
    }
    return 0;
}
