/*
 * Measures and wraps text with the advances and line height of fonts read through FreeType,
 * falling back to fixed widths when a font file cannot be read. The public calls turn a font's
 * typeface name into one of a few faces, load that face on first use, and scale its em-based
 * metrics by the font size. Faces, character advances and the name lookup are cached in one shared
 * implementation object and guarded by its lock. Wrapping decides its breaks with the same line
 * widths that measuring reports, so the two agree.
 */
#include "Fonts/FontMeasure.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_ADVANCES_H

#include "HAL/CriticalSection.h"
#include "Misc/Paths.h"
#include "Misc/ScopeLock.h"

DEFINE_LOG_CATEGORY_STATIC(LogSlateFontMeasure, Log, All);

namespace Tesku::Private::FontMeasure
{
	// The measuring font: DejaVu Sans from the Debian font package, one file per typeface.
	const TCHAR* const FontFolder = TEXT("/usr/share/fonts/truetype/dejavu");

	// Count is not a face; it sizes the Faces array, so a new face goes before it and needs its
	// own case in FileOf, or it gets the regular file.
	enum class EFace : uint8 { Regular, Bold, Italic, BoldItalic, Mono, Count };

	const TCHAR* FileOf(EFace Face)
	{
		switch (Face)
		{
		case EFace::Bold: return TEXT("DejaVuSans-Bold.ttf");
		case EFace::Italic: return TEXT("DejaVuSans-Oblique.ttf");
		case EFace::BoldItalic: return TEXT("DejaVuSans-BoldOblique.ttf");
		case EFace::Mono: return TEXT("DejaVuSansMono.ttf");
		default: return TEXT("DejaVuSans.ttf");
		}
	}

	EFace FaceOf(const FSlateFontInfo& Font)
	{
		// An unnamed typeface becomes empty text, which matches none of the words below and ends
		// up as Regular.
		const FString Name = Font.TypefaceFontName.IsNone() ? FString() : Font.TypefaceFontName.ToString();
		// Mono is tested first and wins over weight and slant, because there is a single
		// monospaced face: a name with both Mono and Bold gives Mono.
		if (Name.Contains(TEXT("Mono")))
		{
			return EFace::Mono;
		}
		const bool bBold = Name.Contains(TEXT("Bold"));
		const bool bItalic = Name.Contains(TEXT("Italic"));
		return bBold ? (bItalic ? EFace::BoldItalic : EFace::Bold) : (bItalic ? EFace::Italic : EFace::Regular);
	}

	// Slate font sizes are points at 96 DPI.
	float PixelsPerEm(const FSlateFontInfo& Font, float Scale)
	{
		// A size of 10 at scale 1 gives 10 * 96 / 72 = 13.33 pixels.
		return Font.Size * Scale * 96.0f / 72.0f;
	}

	/** The design metrics of one face: advances in font units per character, read once. */
	struct FFaceMetrics
	{
		FT_Face Face = nullptr;
		bool bLoaded = false;
		// These two defaults stay in force when the file cannot be read and give a line height of
		// 1164 / 1000 = 1.164 em.
		float UnitsPerEm = 1000.0f;
		float LineHeightUnits = 1164.0f;
		TMap<uint32, float> Advances;
	};
}

struct FSlateFontMeasure::FImpl
{
	// Guards the library, the faces and both kinds of cache. Some callers hold it while calling
	// FaceOf, which takes it again, so it has to be a lock that one thread can enter twice.
	FCriticalSection Lock;
	FT_Library Library = nullptr;
	Tesku::Private::FontMeasure::FFaceMetrics Faces[(int32)Tesku::Private::FontMeasure::EFace::Count];
	// Every measure asks for its face; the typeface's name is read as text once per name.
	TMap<FName, Tesku::Private::FontMeasure::EFace> FaceByTypeface;

	Tesku::Private::FontMeasure::EFace FaceOf(const FSlateFontInfo& Font)
	{
		FScopeLock Guard(&Lock);
		if (const Tesku::Private::FontMeasure::EFace* Known = FaceByTypeface.Find(Font.TypefaceFontName))
		{
			return *Known;
		}
		// The full qualification matters: a plain FaceOf would find this method first and call
		// itself.
		const Tesku::Private::FontMeasure::EFace Face = Tesku::Private::FontMeasure::FaceOf(Font);
		FaceByTypeface.Add(Font.TypefaceFontName, Face);
		return Face;
	}

	// Returns the face's metrics, opening its file on the first request. It takes no lock itself,
	// so the caller must hold Lock.
	Tesku::Private::FontMeasure::FFaceMetrics& Load(Tesku::Private::FontMeasure::EFace Which)
	{
		using namespace Tesku::Private::FontMeasure;
		FFaceMetrics& Metrics = Faces[(int32)Which];
		if (Metrics.bLoaded)
		{
			return Metrics;
		}
		// Set before the attempt, so a file that fails is tried and warned about once, and later
		// calls go straight to the default metrics.
		Metrics.bLoaded = true;
		if (Library == nullptr && FT_Init_FreeType(&Library) != 0)
		{
			Library = nullptr;
		}
		const FString Path = FPaths::Combine(FontFolder, FileOf(Which));
		if (Library == nullptr || FT_New_Face(Library, TCHAR_TO_UTF8(*Path), 0, &Metrics.Face) != 0)
		{
			Metrics.Face = nullptr;
			UE_LOG(LogSlateFontMeasure, Warning, TEXT("The measuring font %s could not be read; text is measured with fixed widths"), *Path);
			return Metrics;
		}
		Metrics.UnitsPerEm = (float)Metrics.Face->units_per_EM;
		Metrics.LineHeightUnits = (float)Metrics.Face->height;
		return Metrics;
	}

	/** Advance of a character in em units (1 = the font size). */
	float AdvanceEm(Tesku::Private::FontMeasure::EFace Which, uint32 Character)
	{
		using namespace Tesku::Private::FontMeasure;
		FFaceMetrics& Metrics = Load(Which);
		if (const float* Found = Metrics.Advances.Find(Character))
		{
			return *Found;
		}
		// The fixed width used when there is no face or the advance cannot be read. At size 10 and
		// no letter spacing it comes to 0.6 * 13.33 = 8 units per character.
		float Em = 0.6f;
		if (Metrics.Face != nullptr)
		{
			// A character the font lacks gives glyph 0, the font's missing-glyph shape, so it is
			// measured with that shape's advance.
			const FT_UInt Glyph = FT_Get_Char_Index(Metrics.Face, Character);
			FT_Fixed Advance = 0;
			// FT_LOAD_NO_SCALE gives the advance in font units, which is why no pixel size is set
			// on the face and one cached value serves every font size.
			if (FT_Get_Advance(Metrics.Face, Glyph, FT_LOAD_NO_SCALE, &Advance) == 0)
			{
				Em = (float)Advance / Metrics.UnitsPerEm;
			}
		}
		Metrics.Advances.Add(Character, Em);
		return Em;
	}

	/** The width of a line: the face found once, the advances read under one lock, summed as GetCharacterAdvance gives them. */
	float LineWidth(const FString& Line, const FSlateFontInfo& Font, float Scale)
	{
		using namespace Tesku::Private::FontMeasure;
		// Resolved before the lock below is taken, since FaceOf locks for itself.
		const EFace Which = this->FaceOf(Font);
		// Letter spacing is in thousandths of an em: 100 adds 0.1 em after each character, the
		// last one included.
		const float Spacing = (float)Font.LetterSpacing / 1000.0f;
		const float PixelsPerEmAtScale = PixelsPerEm(Font, Scale);
		FScopeLock Guard(&Lock);
		float Width = 0.0f;
		for (int32 Index = 0; Index < Line.Len(); ++Index)
		{
			// Multiplying by the scale and dividing it out again leaves the width in unscaled
			// units, so Scale must not be zero.
			Width += (AdvanceEm(Which, (uint32)Line[Index]) + Spacing) * PixelsPerEmAtScale / Scale;
		}
		return Width;
	}

	// Like AdvanceEm, this goes through Load and needs Lock to be held by the caller.
	float LineHeightEm(Tesku::Private::FontMeasure::EFace Which)
	{
		Tesku::Private::FontMeasure::FFaceMetrics& Metrics = Load(Which);
		return Metrics.LineHeightUnits / Metrics.UnitsPerEm;
	}

	~FImpl()
	{
		// The faces are released before the library, because FT_Done_FreeType destroys the faces
		// still open and their pointers would then be invalid.
		for (Tesku::Private::FontMeasure::FFaceMetrics& Metrics : Faces)
		{
			if (Metrics.Face != nullptr)
			{
				FT_Done_Face(Metrics.Face);
			}
		}
		if (Library != nullptr)
		{
			FT_Done_FreeType(Library);
		}
	}
};

FSlateFontMeasure::FSlateFontMeasure() : Impl(new FImpl()) {}
FSlateFontMeasure::~FSlateFontMeasure() { delete Impl; }

FSlateFontMeasure& FSlateFontMeasure::Get()
{
	// Constructed on the first call, so no font file is opened until something is measured.
	static FSlateFontMeasure Instance;
	return Instance;
}

float FSlateFontMeasure::GetCharacterAdvance(TCHAR Character, const FSlateFontInfo& Font, float Scale) const
{
	using namespace Tesku::Private::FontMeasure;
	FScopeLock Guard(&Impl->Lock);
	const float Spacing = (float)Font.LetterSpacing / 1000.0f;
	return (Impl->AdvanceEm(Impl->FaceOf(Font), (uint32)Character) + Spacing) * PixelsPerEm(Font, Scale) / Scale;
}

float FSlateFontMeasure::GetMaxCharacterHeight(const FSlateFontInfo& Font, float Scale) const
{
	using namespace Tesku::Private::FontMeasure;
	FScopeLock Guard(&Impl->Lock);
	return Impl->LineHeightEm(Impl->FaceOf(Font)) * PixelsPerEm(Font, Scale) / Scale;
}

TArray<FString> FSlateFontMeasure::WrapLines(const FString& Text, const FSlateFontInfo& Font, float WrapWidth, float Scale) const
{
	using namespace Tesku::Private::FontMeasure;
	TArray<FString> Lines;
	TArray<FString> Paragraphs;
	FString Normalised = Text.Replace(TEXT("\r\n"), TEXT("\n"));
	// Passing false keeps empty entries, so blank lines in the text remain lines in the result.
	Normalised.ParseIntoArray(Paragraphs, TEXT("\n"), false);
	// Makes sure that empty text still yields one empty line and therefore has a height.
	if (Paragraphs.Num() == 0)
	{
		Paragraphs.Add(FString());
	}
	for (const FString& Paragraph : Paragraphs)
	{
		if (WrapWidth <= 0.0f)
		{
			Lines.Add(Paragraph);
			continue;
		}
		// Greedy: words join a line while it fits; a word wider than the whole width is split
		// between characters.
		FString Line;
		int32 Start = 0;
		while (Start < Paragraph.Len())
		{
			int32 End = Start;
			while (End < Paragraph.Len() && Paragraph[End] != TEXT(' '))
			{
				++End;
			}
			int32 SpaceEnd = End;
			while (SpaceEnd < Paragraph.Len() && Paragraph[SpaceEnd] == TEXT(' '))
			{
				++SpaceEnd;
			}
			FString Word = Paragraph.Mid(Start, End - Start);
			const FString Spaces = Paragraph.Mid(End, SpaceEnd - End);
			// The spaces already in Line count towards the width but those after Word do not, so
			// trailing spaces do not push a word to the next line.
			if (!Line.IsEmpty() && Impl->LineWidth(Line + Word, Font, Scale) > WrapWidth)
			{
				Lines.Add(Line.TrimEnd());
				Line.Reset();
			}
			// Splits a word that is too wide by itself. With characters 8 units wide and a wrap
			// width of 20, "abcde" adds "ab" and "cd" as lines and leaves "e" to start the next
			// one.
			while (Line.IsEmpty() && Word.Len() > 1 && Impl->LineWidth(Word, Font, Scale) > WrapWidth)
			{
				// Starting at one character guarantees progress even when a single character is
				// wider than the wrap width.
				int32 Fit = 1;
				while (Fit < Word.Len() && Impl->LineWidth(Word.Left(Fit + 1), Font, Scale) <= WrapWidth)
				{
					++Fit;
				}
				Lines.Add(Word.Left(Fit));
				Word = Word.Mid(Fit);
			}
			Line += Word + Spaces;
			Start = SpaceEnd;
		}
		// Adds the last line of the paragraph, or the empty line of an empty paragraph, for which
		// the loop above does not run.
		Lines.Add(Line.TrimEnd());
	}
	return Lines;
}

FVector2D FSlateFontMeasure::MeasureWrapped(const FString& Text, const FSlateFontInfo& Font, float WrapWidth, float Scale) const
{
	using namespace Tesku::Private::FontMeasure;
	// Unwrapped text of one line is that line, as WrapLines would answer.
	if (WrapWidth <= 0.0f && !Text.Contains(TEXT("\n"), ESearchCase::CaseSensitive))
	{
		return FVector2D(Impl->LineWidth(Text, Font, Scale), GetMaxCharacterHeight(Font, Scale));
	}
	const TArray<FString> Lines = WrapLines(Text, Font, WrapWidth, Scale);
	float Width = 0.0f;
	for (const FString& Line : Lines)
	{
		Width = FMath::Max(Width, Impl->LineWidth(Line, Font, Scale));
	}
	return FVector2D(Width, GetMaxCharacterHeight(Font, Scale) * (float)Lines.Num());
}

FVector2D FSlateFontMeasure::Measure(const FString& Text, const FSlateFontInfo& Font, float Scale) const
{
	return MeasureWrapped(Text, Font, 0.0f, Scale);
}

FString FSlateFontMeasure::GetFontFile(const FSlateFontInfo& Font) const
{
	using namespace Tesku::Private::FontMeasure;
	FScopeLock Guard(&Impl->Lock);
	const EFace Which = Impl->FaceOf(Font);
	// Asking for the file loads the face, so a path is returned only for a font that could be
	// opened; otherwise the answer is empty.
	return Impl->Load(Which).Face != nullptr ? FPaths::Combine(FontFolder, FileOf(Which)) : FString();
}

FString FSlateFontMeasure::GetFontFamilyName() const
{
	return TEXT("DejaVu Sans");
}
