#include "graphics/color.h"
#include "settings/base_config.h"
#include "settings/placement_config.h"
#include "settings/section_reader.h"
#include "settings/section_writer.h"
#include "settings/settings_model.h"

namespace belumira {

namespace {
// At most `max` code units, without half of a surrogate pair at the end.
std::optional<std::u16string> CutText(std::optional<std::u16string> text, std::size_t max) {
  if (!text || text->size() <= max) return text;
  text->resize(max);
  if (!text->empty() && text->back() >= 0xD800 && text->back() <= 0xDBFF) text->pop_back();
  return text;
}
}  // namespace

std::int32_t BoxConfig::Save(DomDocument& document, DomElement& section, const TemplateTargets& targets) {
  Ticker& ticker = *targets.ticker;
  const Color box = ticker.BoxColor();
  const Color text = ticker.TextColor();
  const SectionWriter write(document, section);
  PlacementConfig::SaveArea(write, ticker);
  write.Float(u"Padding", ticker.Padding.load());
  write.PackedColor(u"Color", box.ToPacked());
  write.Text(u"ImagePath", ticker.GetImagePath());
  write.Long(u"BackMessages", ticker.BackMessages.load());
  write.Text(u"FontName", ticker.GetFontName());
  write.Long(u"FontSize", ticker.FontSize.load());
  write.Long(u"FontItalic", ticker.FontItalic.load());
  write.Long(u"FontBold", ticker.FontBold.load());
  write.Long(u"StrictScroll", ticker.StrictScroll.load());
  write.PackedColor(u"FontColor", text.ToPacked() & 0x00FFFFFFu);  // no alpha byte
  write.Long(u"TextDirection", ticker.TextDirection.load());
  write.Float(u"TextSpeed", ticker.TextSpeed.load());
  write.Long(u"VerticalScroll", ticker.VerticalScroll.load());
  write.Long(u"ImageEnabled", ticker.ImageEnabled.load());
  write.Float(u"TextAlpha", ticker.TextAlpha.load());
  PlacementConfig::SaveAspect(write, ticker);
  return 0;
}

std::int32_t BoxConfig::Load(const DomElement& section, const TemplateTargets& targets, ColorKeyWait) {
  namespace range = settings_range;
  Ticker& ticker = *targets.ticker;
  const SectionReader read(section);
  const PlacementConfig placement(read);
  const auto padding = read.Float(u"Padding");
  const auto color = read.Long(u"Color");
  const auto imagePath = read.Text(u"ImagePath", kMaxPath);
  // Stored as read, as the file's other out-of-range values: the Text
  // properties page shows the raw count, and the ticker keeps none for a
  // count below 1.
  const auto backMessages = read.Long(u"BackMessages");
  // A face longer than the font's field is cut to it, as the font chooser's
  // answer would be; one longer than any path is refused.
  const auto fontName = CutText(read.Text(u"FontName", kMaxPath), range::kMaxFontName);
  const auto fontSize = read.Long(u"FontSize", range::kFontSizeMin, range::kFontSizeMax);
  const auto fontItalic = read.Long(u"FontItalic"), fontBold = read.Long(u"FontBold");
  const auto strictScroll = read.Long(u"StrictScroll");
  const auto fontColor = read.Long(u"FontColor");
  const auto textDirection = read.Long(u"TextDirection");
  const auto textSpeed = read.Float(u"TextSpeed", range::kTextSpeedMin, range::kTextSpeedMax);
  const auto verticalScroll = read.Long(u"VerticalScroll");
  const auto imageEnabled = read.Long(u"ImageEnabled");
  const auto textAlpha = read.Float(u"TextAlpha");

  placement.Apply(ticker);
  if (padding) ticker.Padding = *padding;
  if (color) ticker.SetBoxColor(static_cast<std::uint32_t>(*color));
  if (backMessages) ticker.BackMessages = *backMessages;
  if (imageEnabled && *imageEnabled == 1) {
    ticker.ImageEnabled = 1;
    if (imagePath) ticker.SetBoxImage(imagePath->c_str());
  }
  // The font is set whole: a key the file lacks keeps its live value.
  const std::u16string face = fontName ? *fontName : ticker.GetFontName();
  ticker.SetFont(face.c_str(), fontSize.value_or(ticker.FontSize.load()), fontBold.value_or(ticker.FontBold.load()),
                 fontItalic.value_or(ticker.FontItalic.load()));
  if (strictScroll) ticker.StrictScroll = *strictScroll;
  if (textAlpha) ticker.TextAlpha = *textAlpha;
  if (fontColor) ticker.SetTextColor(static_cast<std::uint32_t>(*fontColor));
  if (textDirection) ticker.SetDirection(*textDirection);
  if (textSpeed) ticker.SetSpeed(*textSpeed);
  if (verticalScroll) ticker.SetVerticalScroll(*verticalScroll);
  return 0;
}

}  // namespace belumira
