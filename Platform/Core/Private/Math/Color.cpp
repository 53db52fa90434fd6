/*
 * Converts colours between 8-bit sRGB bytes, linear floats, HSV and text. Bytes enter linear space
 * through a table indexed by the byte itself, and leave it by clamping, optionally applying the
 * sRGB curve, and scaling to 0..255. HSV has no type of its own: it travels in an FLinearColor
 * with hue in degrees in R, saturation in G and value in B, so the caller must know which kind an
 * object holds. Hue blending and random colours are built on that HSV form. Text parsers that fail
 * leave a default colour behind, not the old one.
 */
#include "Math/Color.h"

#include <cmath>
#include "Misc/Parse.h"

// The standard sRGB curve at each 8-bit step c / 255: c / 12.92 up to 0.04045, ((c + 0.055) / 1.055)^2.4 above.
const float FLinearColor::sRGBToLinearTable[256] = {
	0.0f, 0.000303526991f, 0.000607053982f, 0.000910580973f, 0.00121410796f, 0.00151763496f, 0.00182116195f, 0.00212468882f,
	0.00242821593f, 0.0027317428f, 0.00303526991f, 0.00334653584f, 0.00367650739f, 0.00402471703f, 0.00439144205f, 0.00477695325f,
	0.00518151652f, 0.00560539169f, 0.00604883302f, 0.00651209056f, 0.00699541019f, 0.00749903219f, 0.00802319311f, 0.00856812578f,
	0.00913405884f, 0.00972121768f, 0.010329823f, 0.0109600937f, 0.0116122449f, 0.012286488f, 0.0129830325f, 0.0137020834f,
	0.0144438436f, 0.0152085144f, 0.0159962941f, 0.0168073755f, 0.0176419541f, 0.01850022f, 0.0193823613f, 0.0202885624f,
	0.0212190095f, 0.0221738853f, 0.0231533665f, 0.0241576321f, 0.0251868591f, 0.0262412224f, 0.0273208916f, 0.02842604f,
	0.0295568351f, 0.0307134446f, 0.0318960324f, 0.0331047662f, 0.0343398079f, 0.0356013142f, 0.0368894488f, 0.0382043719f,
	0.0395462364f, 0.0409151986f, 0.0423114114f, 0.043735031f, 0.045186203f, 0.0466650873f, 0.0481718257f, 0.0497065671f,
	0.0512694567f, 0.0528606474f, 0.054480277f, 0.0561284907f, 0.0578054301f, 0.0595112368f, 0.0612460524f, 0.0630100146f,
	0.064803265f, 0.0666259378f, 0.0684781671f, 0.0703600943f, 0.0722718537f, 0.0742135718f, 0.0761853829f, 0.078187421f,
	0.0802198201f, 0.0822827071f, 0.0843762085f, 0.0865004584f, 0.0886555836f, 0.0908417106f, 0.0930589661f, 0.0953074694f,
	0.097587347f, 0.0998987257f, 0.102241732f, 0.104616486f, 0.107023105f, 0.10946171f, 0.111932427f, 0.114435375f,
	0.116970666f, 0.119538426f, 0.122138776f, 0.124771819f, 0.127437681f, 0.130136475f, 0.13286832f, 0.135633335f,
	0.138431609f, 0.141263291f, 0.144128472f, 0.147027269f, 0.149959788f, 0.152926147f, 0.155926466f, 0.158960834f,
	0.162029371f, 0.165132195f, 0.168269396f, 0.171441108f, 0.174647406f, 0.177888423f, 0.18116425f, 0.18447499f,
	0.187820777f, 0.191201687f, 0.194617838f, 0.198069319f, 0.20155625f, 0.205078736f, 0.208636865f, 0.212230757f,
	0.215860501f, 0.219526201f, 0.223227963f, 0.226965874f, 0.230740055f, 0.23455058f, 0.238397568f, 0.242281124f,
	0.246201321f, 0.25015828f, 0.254152089f, 0.258182853f, 0.262250662f, 0.266355604f, 0.270497799f, 0.274677306f,
	0.278894275f, 0.283148736f, 0.287440836f, 0.291770637f, 0.296138257f, 0.300543785f, 0.304987311f, 0.309468925f,
	0.313988715f, 0.318546772f, 0.323143214f, 0.327778101f, 0.332451522f, 0.337163627f, 0.341914415f, 0.346704066f,
	0.351532608f, 0.356400132f, 0.361306787f, 0.366252601f, 0.371237695f, 0.376262128f, 0.38132602f, 0.386429429f,
	0.391572475f, 0.396755219f, 0.401977777f, 0.407240212f, 0.412542611f, 0.417885065f, 0.423267663f, 0.428690493f,
	0.434153646f, 0.439657182f, 0.445201188f, 0.450785786f, 0.456411034f, 0.462076992f, 0.467783809f, 0.473531485f,
	0.479320168f, 0.48514995f, 0.491020858f, 0.496932983f, 0.502886474f, 0.50888133f, 0.514917672f, 0.520995557f,
	0.527115107f, 0.533276379f, 0.539479494f, 0.545724452f, 0.55201143f, 0.558340371f, 0.564711511f, 0.571124852f,
	0.577580452f, 0.584078431f, 0.590618849f, 0.597201765f, 0.603827357f, 0.610495567f, 0.617206573f, 0.623960376f,
	0.630757153f, 0.637596846f, 0.644479692f, 0.651405632f, 0.658374846f, 0.665387273f, 0.672443151f, 0.679542482f,
	0.686685324f, 0.693871737f, 0.701101899f, 0.708375752f, 0.715693474f, 0.723055124f, 0.730460763f, 0.73791039f,
	0.745404184f, 0.752942204f, 0.760524511f, 0.768151164f, 0.775822222f, 0.783537805f, 0.791297913f, 0.799102724f,
	0.806952238f, 0.814846575f, 0.822785735f, 0.830769897f, 0.838799f, 0.846873224f, 0.854992628f, 0.863157213f,
	0.871367097f, 0.8796224f, 0.887923121f, 0.896269381f, 0.904661179f, 0.913098633f, 0.921581864f, 0.930110872f,
	0.938685715f, 0.947306514f, 0.955973327f, 0.964686275f, 0.973445296f, 0.982250571f, 0.991102099f, 1.0f,
};

namespace
{
	// Inverse of the table's curve. The straight segment near zero replaces the power curve where
	// that gets too steep, and the two meet at about 0.04045. For example 0.5 becomes 0.749 *
	// 1.055 - 0.055, about 0.735.
	float LinearToSRGB(float Value)
	{
		return Value <= 0.0031308f ? Value * 12.92f : std::pow(Value, 1.0f / 2.4f) * 1.055f - 0.055f;
	}

	// Nearest step: 0.25 * 255 = 63.75 becomes 64. The clamp runs before the cast, so an
	// out-of-range value saturates instead of wrapping.
	uint8 RoundToByte(float Value) { return (uint8)FMath::Clamp(FMath::RoundToInt(Value * 255.0f), 0, 255); }
	// Scaling by 255.999 cuts 0..1 into 256 almost equal bins with 1.0 still landing in 255. 0.25
	// gives 63.99975 and so 63, one less than RoundToByte.
	uint8 FloorToByte(float Value) { return (uint8)FMath::Clamp(FMath::FloorToInt(Value * 255.999f), 0, 255); }

	// A character that is not a hex digit counts as 0, so FromHex does not reject it: "G1" reads
	// as 0x01.
	int32 HexDigit(TCHAR Char)
	{
		if (Char >= '0' && Char <= '9') { return Char - '0'; }
		if (Char >= 'a' && Char <= 'f') { return 10 + Char - 'a'; }
		if (Char >= 'A' && Char <= 'F') { return 10 + Char - 'A'; }
		return 0;
	}
}

const FLinearColor FLinearColor::White(1.f, 1.f, 1.f);
// Half in linear light, not half in sRGB: ToFColor(true) turns 0.5 into 188.
const FLinearColor FLinearColor::Gray(0.5f, 0.5f, 0.5f);
const FLinearColor FLinearColor::Black(0, 0, 0);
const FLinearColor FLinearColor::Transparent(0, 0, 0, 0);
const FLinearColor FLinearColor::Red(1.f, 0, 0);
const FLinearColor FLinearColor::Green(0, 1.f, 0);
const FLinearColor FLinearColor::Blue(0, 0, 1.f);
const FLinearColor FLinearColor::Yellow(1.f, 1.f, 0);

const FColor FColor::White(255, 255, 255);
const FColor FColor::Black(0, 0, 0);
const FColor FColor::Transparent(0, 0, 0, 0);
const FColor FColor::Red(255, 0, 0);
const FColor FColor::Green(0, 255, 0);
const FColor FColor::Blue(0, 0, 255);
const FColor FColor::Yellow(255, 255, 0);
const FColor FColor::Cyan(0, 255, 255);
const FColor FColor::Magenta(255, 0, 255);
const FColor FColor::Orange(243, 156, 18);
const FColor FColor::Purple(169, 7, 228);
const FColor FColor::Turquoise(26, 188, 156);
const FColor FColor::Silver(189, 195, 199);
const FColor FColor::Emerald(46, 204, 113);

// Any byte is a valid table index, so no range check is needed. Alpha is not gamma-encoded and is
// only scaled: byte 128 gives about 0.216 in a colour channel but about 0.502 in alpha.
FLinearColor::FLinearColor(const FColor& Color)
	: R(sRGBToLinearTable[Color.R]), G(sRGBToLinearTable[Color.G]), B(sRGBToLinearTable[Color.B]), A((float)Color.A / 255.0f)
{
}

FLinearColor FLinearColor::FromSRGBColor(const FColor& Color) { return FLinearColor(Color); }

// Uses a plain 2.2 power instead of the table, so results differ slightly from FromSRGBColor: byte
// 128 gives about 0.2195 here and 0.2159 there.
FLinearColor FLinearColor::FromPow22Color(const FColor& Color)
{
	return FLinearColor(std::pow(Color.R / 255.0f, 2.2f), std::pow(Color.G / 255.0f, 2.2f), std::pow(Color.B / 255.0f, 2.2f), Color.A / 255.0f);
}

// Spreads the hue byte over the full circle, so H = 85 means 120 degrees, pure green at full S and
// V. H = 0 and H = 255 are both red, since 360 degrees wraps to 0.
FLinearColor FLinearColor::MakeFromHSV8(uint8 H, uint8 S, uint8 V)
{
	return FLinearColor((float)H * 360.0f / 255.0f, (float)S / 255.0f, (float)V / 255.0f).HSVToLinearRGB();
}

// Only the hue varies; saturation and value stay full, so greys, pastels and dark colours do not
// come up. The draw uses FMath's shared generator, so FMath::RandInit makes the sequence
// repeatable.
FLinearColor FLinearColor::MakeRandomColor()
{
	return MakeFromHSV8((uint8)FMath::RandRange(0, 255), 255, 255);
}

// The largest channel picks the base angle (red 0, green 120, blue 240) and the difference of the
// other two shifts it by up to 60 degrees. (0.5, 1, 0) gives (0 - 0.5) * 60 + 120 = 90. Value is
// the largest channel unclamped, so over-bright colours keep their brightness.
FLinearColor FLinearColor::LinearRGBToHSV() const
{
	const float RGBMin = FMath::Min3(R, G, B);
	const float RGBMax = FMath::Max3(R, G, B);
	const float RGBRange = RGBMax - RGBMin;
	float Hue = 0.0f;
	// A grey has no range to divide by; its hue stays 0.
	if (RGBMax != RGBMin)
	{
		// With red largest the angle lies in -60..60. Adding 360 before the modulo folds the
		// negative half round: (1, 0, 0.5) gives -30, then 330.
		if (RGBMax == R) { Hue = FMath::Fmod((G - B) / RGBRange * 60.0f + 360.0f, 360.0f); }
		else if (RGBMax == G) { Hue = (B - R) / RGBRange * 60.0f + 120.0f; }
		else { Hue = (R - G) / RGBRange * 60.0f + 240.0f; }
	}
	// Black has no largest channel to divide by, so its saturation is set to 0.
	const float Saturation = RGBMax == 0.0f ? 0.0f : RGBRange / RGBMax;
	return FLinearColor(Hue, Saturation, RGBMax, A);
}

// Splits the hue circle into six 60-degree sectors. In each, one channel holds the full value, one
// the lowest, and the third ramps up or down between them. Hue 90 at full saturation and value is
// sector 1, fraction 0.5, giving (0.5, 1, 0), which undoes the example in LinearRGBToHSV.
FLinearColor FLinearColor::HSVToLinearRGB() const
{
	const float Hue = R;
	const float Saturation = G;
	const float Value = B;
	const float Sector = Hue / 60.0f;
	const float SectorFloor = std::floor(Sector);
	const float Fraction = Sector - SectorFloor;
	const float Full = Value;
	const float Low = Value * (1.0f - Saturation);
	const float Falling = Value * (1.0f - Fraction * Saturation);
	const float Rising = Value * (1.0f - (1.0f - Fraction) * Saturation);
	// The modulo makes a hue of 360 act as 0. Hue must not be negative, because converting a
	// negative float to an unsigned integer is undefined in C++.
	switch (((uint32)SectorFloor) % 6)
	{
	case 0: return FLinearColor(Full, Rising, Low, A);
	case 1: return FLinearColor(Falling, Full, Low, A);
	case 2: return FLinearColor(Low, Full, Rising, A);
	case 3: return FLinearColor(Low, Falling, Full, A);
	case 4: return FLinearColor(Rising, Low, Full, A);
	default: return FLinearColor(Full, Low, Falling, A);
	}
}

// Blends hue, saturation and value separately, so the path runs round the colour circle instead of
// through the greys between two opposite colours. From hue 350 to hue 10 the target becomes 370,
// and halfway is 360, which wraps to 0.
FLinearColor FLinearColor::LerpUsingHSV(const FLinearColor& From, const FLinearColor& To, const float Progress)
{
	const FLinearColor FromHSV = From.LinearRGBToHSV();
	const FLinearColor ToHSV = To.LinearRGBToHSV();
	float FromHue = FromHSV.R;
	float ToHue = ToHSV.R;
	// The shorter way round the hue circle.
	if (FMath::Abs(FromHue - ToHue) > 180.0f)
	{
		// Lifting the smaller hue by a full turn leaves the colour the same but brings the two
		// within 180 degrees.
		if (ToHue > FromHue) { FromHue += 360.0f; }
		else { ToHue += 360.0f; }
	}
	float NewHue = FMath::Fmod(FMath::Lerp(FromHue, ToHue, Progress), 360.0f);
	// A Progress outside 0..1 can extrapolate below zero: from 10 to 100 at -0.5 gives -35, which
	// becomes 325. HSVToLinearRGB relies on this.
	if (NewHue < 0.0f) { NewHue += 360.0f; }
	const float NewSaturation = FMath::Lerp(FromHSV.G, ToHSV.G, Progress);
	const float NewValue = FMath::Lerp(FromHSV.B, ToHSV.B, Progress);
	FLinearColor Interpolated = FLinearColor(NewHue, NewSaturation, NewValue).HSVToLinearRGB();
	// The HSV colour above was built without an alpha, so alpha is blended straight from the
	// inputs.
	Interpolated.A = FMath::Lerp(From.A, To.A, Progress);
	return Interpolated;
}

// Moves towards a grey of equal luminance. That grey has alpha 0, so alpha fades along with the
// colour: a Desaturation of 0.5 halves it.
FLinearColor FLinearColor::Desaturate(float Desaturation) const
{
	const float Lum = ComputeLuminance();
	return FMath::Lerp(*this, FLinearColor(Lum, Lum, Lum, 0), Desaturation);
}

// The flag decides whether the bytes hold sRGB or plain linear values: 0.25 becomes 137 with it
// and 64 without.
FColor FLinearColor::ToFColor(const bool bSRGB) const
{
	return bSRGB ? ToFColorSRGB() : QuantizeRound();
}

// Clamping comes first so that over-bright or negative channels do not reach the curve. Alpha
// skips the curve, matching how the FColor constructor reads it back.
FColor FLinearColor::ToFColorSRGB() const
{
	const FLinearColor Clamped = GetClamped();
	return FColor(RoundToByte(LinearToSRGB(Clamped.R)), RoundToByte(LinearToSRGB(Clamped.G)), RoundToByte(LinearToSRGB(Clamped.B)), RoundToByte(Clamped.A));
}

FColor FLinearColor::QuantizeRound() const
{
	const FLinearColor Clamped = GetClamped();
	return FColor(RoundToByte(Clamped.R), RoundToByte(Clamped.G), RoundToByte(Clamped.B), RoundToByte(Clamped.A));
}

// Rounds down where QuantizeRound takes the nearest step, so the two can differ by one for the
// same channel.
FColor FLinearColor::Quantize() const
{
	const FLinearColor Clamped = GetClamped();
	return FColor(FloorToByte(Clamped.R), FloorToByte(Clamped.G), FloorToByte(Clamped.B), FloorToByte(Clamped.A));
}

FColor FLinearColor::QuantizeFloor() const { return Quantize(); }

FString FLinearColor::ToString() const
{
	return FString::Printf(TEXT("(R=%f,G=%f,B=%f,A=%f)"), R, G, B, A);
}

// R, G and B are required and A is optional, defaulting to 1. Parsing goes into locals, so a
// string with only some of the channels leaves opaque black and not half a colour.
bool FLinearColor::InitFromString(const FString& InSourceString)
{
	R = G = B = 0.0f;
	A = 1.0f;
	float InR = 0, InG = 0, InB = 0, InA = 1.0f;
	const bool bSuccessful = FParse::Value(*InSourceString, TEXT("R="), InR)
		&& FParse::Value(*InSourceString, TEXT("G="), InG)
		&& FParse::Value(*InSourceString, TEXT("B="), InB);
	if (!bSuccessful) { return false; }
	FParse::Value(*InSourceString, TEXT("A="), InA);
	R = InR; G = InG; B = InB; A = InA;
	return true;
}

// Accepts RGB, RRGGBB or RRGGBBAA with an optional leading '#'. Any other length, including an
// empty string, yields the ForceInit colour, so a caller cannot tell bad input from that colour.
FColor FColor::FromHex(const FString& HexString)
{
	const int32 Start = (!HexString.IsEmpty() && HexString[0] == TEXT('#')) ? 1 : 0;
	const int32 Digits = HexString.Len() - Start;
	// Index counts digit pairs, not characters: "F3" becomes 15 * 16 + 3 = 243. The length must be
	// checked before calling it, as done below.
	auto Byte = [&HexString, Start](int32 Index) { return (uint8)((HexDigit(HexString[Start + Index * 2]) << 4) + HexDigit(HexString[Start + Index * 2 + 1])); };
	if (Digits == 3)
	{
		// Each short digit is doubled, so F becomes FF and 8 becomes 88: "#F80" gives (255, 136,
		// 0).
		const int32 R = HexDigit(HexString[Start]);
		const int32 G = HexDigit(HexString[Start + 1]);
		const int32 B = HexDigit(HexString[Start + 2]);
		return FColor((uint8)((R << 4) + R), (uint8)((G << 4) + G), (uint8)((B << 4) + B), 255);
	}
	if (Digits == 6) { return FColor(Byte(0), Byte(1), Byte(2), 255); }
	if (Digits == 8) { return FColor(Byte(0), Byte(1), Byte(2), Byte(3)); }
	return FColor(ForceInit);
}

FColor FColor::MakeRandomColor()
{
	return FLinearColor::MakeRandomColor().ToFColor(true);
}

// Runs from red at 0 through yellow at 0.5 to green at 1. Each channel ramps over one half of the
// range and is full in the other: 0.25 gives (255, 127, 0). Values beyond 0..1 stay at the end
// colours.
FColor FColor::MakeRedToGreenColorFromScalar(float Scalar)
{
	const float RedSclr = FMath::Clamp((1.0f - Scalar) / 0.5f, 0.0f, 1.0f);
	const float GreenSclr = FMath::Clamp(Scalar / 0.5f, 0.0f, 1.0f);
	return FColor((uint8)FMath::TruncToInt(255 * RedSclr), (uint8)FMath::TruncToInt(255 * GreenSclr), 0);
}

// Writes alpha last, the order FromHex reads for eight digits: (243, 156, 18, 255) becomes
// "F39C12FF".
FString FColor::ToHex() const
{
	return FString::Printf(TEXT("%02X%02X%02X%02X"), R, G, B, A);
}

FString FColor::ToString() const
{
	return FString::Printf(TEXT("(R=%i,G=%i,B=%i,A=%i)"), R, G, B, A);
}

// Channels are read as int32 and then clamped, so "R=300" becomes 255 instead of wrapping to 44. A
// missing A means 255; a missing R, G or B resets the colour to opaque black.
bool FColor::InitFromString(const FString& InSourceString)
{
	int32 InR = 0, InG = 0, InB = 0, InA = 255;
	const bool bSuccessful = FParse::Value(*InSourceString, TEXT("R="), InR)
		&& FParse::Value(*InSourceString, TEXT("G="), InG)
		&& FParse::Value(*InSourceString, TEXT("B="), InB);
	if (!bSuccessful) { R = G = B = 0; A = 255; return false; }
	FParse::Value(*InSourceString, TEXT("A="), InA);
	R = (uint8)FMath::Clamp(InR, 0, 255);
	G = (uint8)FMath::Clamp(InG, 0, 255);
	B = (uint8)FMath::Clamp(InB, 0, 255);
	A = (uint8)FMath::Clamp(InA, 0, 255);
	return true;
}
