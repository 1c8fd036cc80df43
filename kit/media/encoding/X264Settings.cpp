#include "kit/media/encoding/X264Settings.hpp"

#include <algorithm>
#include <limits>

namespace vel {

namespace {

// superfast keeps CABAC and 8×8 transforms (crisp text) at about 5 ms per
// 1080p frame on these machines; four slice threads bound the latency.
constexpr const char* preset = "superfast";
constexpr int sliceThreads = 4;

}  // namespace

void applyBitrate(x264_param_t& param, std::int64_t bitsPerSecond) {
    const auto kbps = static_cast<int>(std::clamp<std::int64_t>(bitsPerSecond / 1000, 1, std::numeric_limits<int>::max() / 2));
    param.rc.i_rc_method = X264_RC_ABR;
    param.rc.i_bitrate = kbps;
    param.rc.i_vbv_max_bitrate = kbps;
    param.rc.i_vbv_buffer_size = std::max(kbps / 2, 1);
}

bool applyStreamingSettings(x264_param_t& param, const H264Encoder::Config& config) {
    if (x264_param_default_preset(&param, preset, "zerolatency") < 0) return false;
    param.i_log_level = X264_LOG_ERROR;
    param.i_csp = X264_CSP_NV12;
    param.i_width = static_cast<int>(config.width);
    param.i_height = static_cast<int>(config.height);
    param.i_fps_num = static_cast<std::uint32_t>(config.fps);
    param.i_fps_den = 1;
    param.i_threads = sliceThreads;
    param.b_sliced_threads = 1;
    // Without this every picture would leave one call late.
    param.b_vfr_input = 0;
    param.i_bframe = 0;
    param.b_annexb = 0;
    param.b_repeat_headers = 1;
    param.i_keyint_max = static_cast<int>(config.fps * 10);
    // A forced key frame in a tight rate buffer is blurred: key frames come
    // only when asked for and on the 10 s rule, never on a scene cut.
    param.i_scenecut_threshold = 0;
    applyBitrate(param, config.bitrate);
    if (x264_param_parse(&param, "fullrange", "off") < 0 || x264_param_parse(&param, "colorprim", "bt709") < 0 ||
        x264_param_parse(&param, "transfer", "iec61966-2-1") < 0 ||
        x264_param_parse(&param, "colormatrix", "smpte170m") < 0) {
        return false;
    }
    return x264_param_apply_profile(&param, "high") >= 0;
}

}  // namespace vel
