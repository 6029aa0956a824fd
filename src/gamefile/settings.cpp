/*
 * Reads and writes the GameSettings record as a version number followed by every field in a fixed
 * order, using the stream's integer, boolean, string and bitmap helpers. ReadSettings and
 * WriteSettings must therefore list the fields in the same sequence. ReadSettings resets the
 * record first, so an early return leaves every field at its default. The two progress bar images
 * are in the stream only when ShowProgressBar is set. ReadImage and WriteImage adapt the optional
 * bitmaps to the pointer-based bitmap helpers.
 */
#include "gamefile/settings.h"

namespace tb {
namespace {

// Moves the bitmap out of ReadBitmap's heap copy; a false presence flag or an undecodable image
// gives nullopt.
std::optional<CBitmap32> ReadImage(CStream& s) {
    auto b = ReadBitmap(s);
    if (!b) return std::nullopt;
    return std::move(*b);
}

void WriteImage(CStream& s, const std::optional<CBitmap32>& b) {
    // nullopt is passed as a null pointer, which WriteBitmap records as an absent image.
    WriteBitmap(s, b ? &*b : nullptr);
}

}  // namespace

void ResetSettings(GameSettings& g) {
    g = GameSettings();
}

bool ReadSettings(CStream& s, GameSettings& g) {
    ResetSettings(g);
    // A wrong version stops before any field is read, and the record keeps the defaults set by
    // ResetSettings.
    if (ReadInteger(s) != kSettingsVersion) return false;
    g.FullScreen = ReadBoolean(s);
    g.Interpolate = ReadBoolean(s);
    g.NoBorder = ReadBoolean(s);
    g.ShowCursor = ReadBoolean(s);
    g.Scale = ReadInteger(s);
    g.SizeableWindow = ReadBoolean(s);
    g.StayOnTop = ReadBoolean(s);
    g.WindowColor = ReadInteger(s);
    ReadBoolean(s);  // ChangeResolution: read and dropped, the display mode is never switched
    g.ChangeResolution = false;
    g.ColorDepth = ReadInteger(s);
    g.Resolution = ReadInteger(s);
    g.Frequency = ReadInteger(s);
    g.NoCaptionButtons = ReadBoolean(s);
    g.VSync = ReadBoolean(s);
    g.KeyF4 = ReadBoolean(s);
    g.KeyF1 = ReadBoolean(s);
    g.KeyEsc = ReadBoolean(s);
    g.KeyF5F6 = ReadBoolean(s);
    g.KeyF9 = ReadBoolean(s);
    g.CloseAsEsc = ReadBoolean(s);
    g.Priority = ReadInteger(s);
    g.FreezeOnLoseFocus = ReadBoolean(s);
    g.ShowProgressBar = ReadBoolean(s);
    // Without the flag the images are absent from the stream and stay nullopt from the reset.
    if (g.ShowProgressBar) {
        g.ProgressBackImage = ReadImage(s);
        g.ProgressFrontImage = ReadImage(s);
    }
    g.LoadingImage = ReadImage(s);
    g.LoadingImageTransparent = ReadBoolean(s);
    g.LoadingImageAlpha = ReadInteger(s);
    g.ScaleProgressBar = ReadBoolean(s);
    g.DisplayErrors = ReadBoolean(s);
    g.WriteErrors = ReadBoolean(s);
    g.AbortOnError = ReadBoolean(s);
    g.UninitializedAsZero = ReadBoolean(s);
    int32_t n = ReadCount(s, 8);  // two strings of at least their lengths
    for (int32_t i = 0; i < n; ++i) {
        // Each name is read before its value, so the two vectors grow in step; a count of 0 or
        // less reads no constants.
        g.ConstantNames.push_back(ReadString(s));
        g.ConstantValues.push_back(ReadString(s));
    }
    return true;
}

// The order here must match ReadSettings field for field, or every later field would be read from
// the wrong bytes.
void WriteSettings(CStream& s, const GameSettings& g) {
    WriteInteger(s, kSettingsVersion);
    WriteBoolean(s, g.FullScreen);
    WriteBoolean(s, g.Interpolate);
    WriteBoolean(s, g.NoBorder);
    WriteBoolean(s, g.ShowCursor);
    WriteInteger(s, g.Scale);
    WriteBoolean(s, g.SizeableWindow);
    WriteBoolean(s, g.StayOnTop);
    WriteInteger(s, g.WindowColor);
    // Written as held in memory, although ReadSettings always reads it back as false.
    WriteBoolean(s, g.ChangeResolution);
    WriteInteger(s, g.ColorDepth);
    WriteInteger(s, g.Resolution);
    WriteInteger(s, g.Frequency);
    WriteBoolean(s, g.NoCaptionButtons);
    WriteBoolean(s, g.VSync);
    WriteBoolean(s, g.KeyF4);
    WriteBoolean(s, g.KeyF1);
    WriteBoolean(s, g.KeyEsc);
    WriteBoolean(s, g.KeyF5F6);
    WriteBoolean(s, g.KeyF9);
    WriteBoolean(s, g.CloseAsEsc);
    WriteInteger(s, g.Priority);
    WriteBoolean(s, g.FreezeOnLoseFocus);
    WriteBoolean(s, g.ShowProgressBar);
    if (g.ShowProgressBar) {
        WriteImage(s, g.ProgressBackImage);
        WriteImage(s, g.ProgressFrontImage);
    }
    WriteImage(s, g.LoadingImage);
    WriteBoolean(s, g.LoadingImageTransparent);
    WriteInteger(s, g.LoadingImageAlpha);
    WriteBoolean(s, g.ScaleProgressBar);
    WriteBoolean(s, g.DisplayErrors);
    WriteBoolean(s, g.WriteErrors);
    WriteBoolean(s, g.AbortOnError);
    WriteBoolean(s, g.UninitializedAsZero);
    // The count comes from ConstantNames, so any extra values are not written.
    WriteInteger(s, int32_t(g.ConstantNames.size()));
    for (size_t i = 0; i < g.ConstantNames.size(); ++i) {
        WriteString(s, g.ConstantNames[i]);
        // A name with no matching value is written with an empty string, so the stream still holds
        // whole name/value pairs.
        WriteString(s, i < g.ConstantValues.size() ? g.ConstantValues[i] : std::string());
    }
}

}  // namespace tb
