#pragma once
// Names of the parameters that the text front end broadcasts to the
// sub-objects of an instance. A parameter is identified by the address of
// its name, never by the text: each name is defined once here as an inline
// constant, so it has one address in the whole program, and every
// broadcaster and observer uses the constant itself. The texts are GBK
// bytes; the readable text stands beside each.
//
// Values are pointer-sized (uintptr_t): "语种" carries the address of a
// LanguageDescriptor and "TTS 发音人" the address of a speaker identifier.

#include "common/vqtypes.h"

// The reading languages of "语种": the value points at one of these.
struct LanguageDescriptor {
    u8 nReadLanguage;  // 0 Chinese, 1 English
    u8 bChineseEngine; // 1: the Chinese engine takes part
    u8 nPureEnglish;   // 1 mixed text, 2 pure-English mode
};
static_assert(sizeof(LanguageDescriptor) == 3);

inline constexpr char kTtsNameLanguage[] = "\xD3\xEF\xD6\xD6";                       // 语种
inline constexpr char kTtsNameSpeaker[] = "TTS \xB7\xA2\xD2\xF4\xC8\xCB";             // TTS 发音人
inline constexpr char kTtsNameVoiceChangeSpeaker[] =
    "TTS Voice Change \xB7\xA2\xD2\xF4\xC8\xCB";                                     // TTS Voice Change 发音人
inline constexpr char kTtsNameTextRange[] = "\xCE\xC4\xB1\xBE\xB7\xB6\xCE\xA7";      // 文本范围
inline constexpr char kTtsNameTextMark[] = "TTS \xCE\xC4\xB1\xBE\xB1\xEA\xD7\xA2";   // TTS 文本标注
inline constexpr char kTtsNameNumberStrategy[] =
    "TTS \xCA\xFD\xD7\xD6\xB4\xA6\xC0\xED\xB2\xDF\xC2\xD4";                          // TTS 数字处理策略
inline constexpr char kTtsNameChineseOneReading[] =
    "TTS \xBA\xBA\xD3\xEF\xBA\xC5\xC2\xEB"
    "1\xB6\xC1\xB7\xA8";                                                             // TTS 汉语号码1读法
inline constexpr char kTtsNameProsodyMark[] = "TTS \xD6\xB8\xB6\xA8\xD4\xCF\xC2\xC9"; // TTS 指定韵律
inline constexpr char kTtsNameOutputVoice[] = "TTS \xCA\xE4\xB3\xF6\xD3\xEF\xD2\xF4"; // TTS 输出语音
inline constexpr char kTtsNameStyle[] = "TTS \xB7\xA2\xD2\xF4\xB7\xE7\xB8\xF1";       // TTS 发音风格
inline constexpr char kTtsNameState[] = "TTS \xD7\xB4\xCC\xAC";                       // TTS 状态
inline constexpr char kTtsNameTaiwanRules[] = "TTS \xCC\xA8\xCD\xE5\xB9\xE6\xD4\xF2"; // TTS 台湾规则
inline constexpr char kTtsNameSoundEffect[] = "TTS \xD2\xF4\xD0\xA7\xC4\xA3\xCA\xBD"; // TTS 音效模式
inline constexpr char kTtsNameDisableL3[] = "TTS \xBD\xFB\xD3\xC3 L3";                // TTS 禁用 L3
inline constexpr char kTtsNameReadPunctuation[] = "TTS \xC0\xCA\xB6\xC1\xB1\xEA\xB5\xE3"; // TTS 朗读标点
inline constexpr char kTtsNameNameReading[] = "TTS \xD0\xD5\xC3\xFB\xB6\xC1\xB7\xA8"; // TTS 姓名读法
inline constexpr char kTtsNameVolume[] = "\xD2\xF4\xC1\xBF";                          // 音量
inline constexpr char kTtsNameSpeed[] = "\xD3\xEF\xCB\xD9";                           // 语速
inline constexpr char kTtsNamePitch[] = "\xD3\xEF\xB5\xF7";                           // 语调
inline constexpr char kTtsNameTimbre[] = "\xD2\xF4\xC9\xAB";                          // 音色
// Defined for completeness; nothing broadcasts or observes them.
inline constexpr char kTtsNameReadingView[] =
    "TTS \xB6\xC1\xD2\xF4\xB9\xDB\xB2\xEC\xD0\xCE\xCA\xBD";                          // TTS 读音观察形式
inline constexpr char kTtsNamePromptTone[] = "TTS \xCA\xB9\xD3\xC3\xCC\xE1\xCA\xBE\xD2\xF4"; // TTS 使用提示音
inline constexpr char kTtsNamePinyinInput[] =
    "TTS \xBA\xBA\xD3\xEF\xC6\xB4\xD2\xF4\xCA\xE4\xC8\xEB\xCA\xB6\xB1\xF0";          // TTS 汉语拼音输入识别
