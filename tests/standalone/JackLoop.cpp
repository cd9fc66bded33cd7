// A JACK client for the end-to-end test of the standalone: plays a WAV file in a loop into the
// ports matching one pattern, records the ports matching another, and judges what came back.
//
//   kerpow_jack_loop FILE.wav PLAY_TO RECORD_FROM SECONDS silence|sound
//
// "silence": the recording stays below -70 dBFS. "sound": it is above -50 dBFS, no period of it
// is a bit-exact copy of the dry signal (at any delay up to 16 periods), and no delayed and scaled
// copy of the dry signal explains more than 90 % of its energy (so it went through the amp).
// Prints its figures; exits 0 when the judgement holds, 1 when not, 2 when it cannot run.

#include <jack/jack.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace
{
constexpr int maxDelayPeriods = 16;

// Mono samples of a 16-bit PCM or 32-bit float WAV file (its first channel); empty if unreadable.
std::vector<float> readWav (const char* path)
{
    std::ifstream in (path, std::ios::binary);
    std::vector<char> bytes ((std::istreambuf_iterator<char> (in)), std::istreambuf_iterator<char>());
    const auto u16 = [&] (size_t at) { return (unsigned) (uint8_t) bytes[at] | (unsigned) (uint8_t) bytes[at + 1] << 8; };
    const auto u32 = [&] (size_t at) { return u16 (at) | u16 (at + 2) << 16; };
    if (bytes.size() < 12 || std::memcmp (bytes.data(), "RIFF", 4) != 0 || std::memcmp (bytes.data() + 8, "WAVE", 4) != 0)
        return {};

    unsigned format = 0, channels = 0, bits = 0;
    for (size_t at = 12; at + 8 <= bytes.size();)
    {
        const auto size = (size_t) u32 (at + 4);
        const auto body = at + 8;
        if (body + size > bytes.size())
            return {};
        if (std::memcmp (bytes.data() + at, "fmt ", 4) == 0 && size >= 16)
        {
            format = u16 (body);
            channels = u16 (body + 2);
            bits = u16 (body + 14);
        }
        else if (std::memcmp (bytes.data() + at, "data", 4) == 0 && channels > 0)
        {
            std::vector<float> samples;
            const auto frameBytes = (size_t) channels * bits / 8;
            for (size_t frame = body; frame + frameBytes <= body + size; frame += frameBytes)
            {
                if (format == 1 && bits == 16)
                    samples.push_back ((float) (int16_t) u16 (frame) / 32768.0f);
                else if (format == 3 && bits == 32)
                {
                    const uint32_t raw = u32 (frame);
                    float value;
                    std::memcpy (&value, &raw, sizeof value);
                    samples.push_back (value);
                }
                else
                    return {};
            }
            return samples;
        }
        at = body + size + (size & 1);
    }
    return {};
}

struct Loop
{
    std::vector<float> file;
    std::vector<float> played, recorded;        // the same length, sample i of both in the same period
    std::atomic<size_t> position { 0 };         // written by the audio callback only
    std::atomic<bool> startRequested { false }; // main asks the callback to start recording over
    size_t filePosition = 0;
    std::atomic<int> period { 0 };
    jack_port_t* out = nullptr;
    jack_port_t* in = nullptr;
};

int process (jack_nframes_t frames, void* arg)
{
    auto& loop = *static_cast<Loop*> (arg);
    auto* out = static_cast<float*> (jack_port_get_buffer (loop.out, frames));
    const auto* in = static_cast<const float*> (jack_port_get_buffer (loop.in, frames));
    auto at = loop.position.load();
    if (loop.startRequested.exchange (false))
        at = 0;
    for (jack_nframes_t i = 0; i < frames; ++i)
    {
        out[i] = loop.file[loop.filePosition];
        loop.filePosition = (loop.filePosition + 1) % loop.file.size();
        if (at < loop.recorded.size())
        {
            loop.played[at] = out[i];
            loop.recorded[at] = in[i];
            ++at;
        }
    }
    loop.position = at;
    loop.period = (int) frames;
    return 0;
}

// Connects every port matching the pattern to (or from) ours; the number connected.
int connectAll (jack_client_t* client, const char* pattern, jack_port_t* ours, bool toThem)
{
    int count = 0;
    if (const char** ports = jack_get_ports (client, pattern, JACK_DEFAULT_AUDIO_TYPE,
                                             toThem ? JackPortIsInput : JackPortIsOutput))
    {
        for (auto** port = ports; *port != nullptr; ++port)
            if ((toThem ? jack_connect (client, jack_port_name (ours), *port)
                        : jack_connect (client, *port, jack_port_name (ours)))
                == 0)
                ++count;
        jack_free (ports);
    }
    return count;
}

double energy (const float* x, size_t n)
{
    double sum = 0.0;
    for (size_t i = 0; i < n; ++i)
        sum += (double) x[i] * x[i];
    return sum;
}
} // namespace

int main (int argc, char** argv)
{
    if (argc != 6)
    {
        std::fprintf (stderr, "usage: %s FILE.wav PLAY_TO RECORD_FROM SECONDS silence|sound\n", argv[0]);
        return 2;
    }
    Loop loop;
    loop.file = readWav (argv[1]);
    const std::string expect = argv[5];
    if (loop.file.empty())
    {
        std::fprintf (stderr, "cannot read %s\n", argv[1]);
        return 2;
    }

    jack_client_t* client = jack_client_open ("kerpow_loop", JackNoStartServer, nullptr);
    if (client == nullptr)
    {
        std::fprintf (stderr, "no JACK server\n");
        return 2;
    }
    const auto rate = jack_get_sample_rate (client);
    const auto length = (size_t) (std::atof (argv[4]) * rate);
    loop.played.assign (length, 0.0f);
    loop.recorded.assign (length, 0.0f);
    loop.position = length; // nothing recorded until connected and settled
    loop.out = jack_port_register (client, "play", JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput, 0);
    loop.in = jack_port_register (client, "record", JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0);
    jack_set_process_callback (client, process, &loop);
    if (loop.out == nullptr || loop.in == nullptr || jack_activate (client) != 0)
    {
        std::fprintf (stderr, "cannot start the JACK client\n");
        return 2;
    }

    const auto into = connectAll (client, argv[2], loop.out, true);
    const auto from = connectAll (client, argv[3], loop.in, false);
    std::printf ("connected to %d input and %d output ports\n", into, from);
    if (into == 0 || from == 0)
    {
        jack_client_close (client);
        return 1;
    }

    // Half a second for the amp to learn the level, then the recording.
    std::this_thread::sleep_for (std::chrono::milliseconds (500));
    // The callback alone writes the position; were main to reset it, a period in flight could
    // write its old value back and end the wait with nothing recorded.
    loop.startRequested = true;
    const auto deadline = std::chrono::steady_clock::now()
                        + std::chrono::duration<double> (std::atof (argv[4]) * 2.0 + 5.0);
    const auto recording = [&] { return loop.startRequested.load() || loop.position.load() < length; };
    while (recording() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for (std::chrono::milliseconds (50));
    jack_deactivate (client);
    jack_client_close (client);
    if (recording())
    {
        std::fprintf (stderr, "the JACK server stopped running us\n");
        return 1;
    }

    const auto rmsDb = 10.0 * std::log10 (energy (loop.recorded.data(), length) / (double) length + 1.0e-30);
    const auto period = (size_t) std::max (1, loop.period.load());

    // Periods that are bit-exact copies of the dry signal, at any delay of whole periods.
    int dryCopies = 0;
    for (size_t start = maxDelayPeriods * period; start + period <= length; start += period)
    {
        if (energy (&loop.recorded[start], period) == 0.0)
            continue;
        for (size_t delay = 0; delay <= maxDelayPeriods; ++delay)
            if (std::equal (&loop.recorded[start], &loop.recorded[start] + period, &loop.played[start - delay * period]))
            {
                ++dryCopies;
                break;
            }
    }

    // The share of the recording a delayed, scaled copy of the dry signal explains at best.
    double explained = 0.0;
    const auto skip = maxDelayPeriods * period;
    const auto total = energy (&loop.recorded[skip], length - skip);
    for (size_t delay = 0; delay <= maxDelayPeriods * period && total > 0.0; ++delay)
    {
        double cross = 0.0, dry = 0.0;
        for (size_t i = skip; i < length; ++i)
        {
            cross += (double) loop.recorded[i] * loop.played[i - delay];
            dry += (double) loop.played[i - delay] * loop.played[i - delay];
        }
        if (dry > 0.0)
            explained = std::max (explained, cross * cross / (dry * total));
    }

    std::printf ("recorded %.1f s: %.1f dBFS RMS, %d dry-copy periods of %zu samples, dry signal explains %.1f %%\n",
                 (double) length / rate, rmsDb, dryCopies, period, 100.0 * explained);
    if (expect == "silence")
        return rmsDb < -70.0 ? 0 : 1;
    return rmsDb > -50.0 && dryCopies == 0 && explained < 0.9 ? 0 : 1;
}
