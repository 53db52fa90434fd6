// The atlas bake: each material's colour sample, triangles drawn into the atlas from their source
// UVs, and colour grown into the gaps between islands.
#include "Texture/TeskuAssemblyPreparation.h"

#include "Engine/Texture.h"
#include "Export/TeskuGlbExporter.h"
#include "ImageCore.h"
#include "Materials/MaterialInterface.h"
#include "Settings/TeskuProjectSettings.h"

namespace Tesku::Private::AssemblyBake
{
	/** The texel of a repeating source coordinate; NaN and infinities read the first texel. */
	int32 TexelIndex(double Coordinate, int32 Extent)
	{
		if (!FMath::IsFinite(Coordinate)) { return 0; }
		// Subtracting the floor wraps negative coordinates too: with an extent of 4, 1.25 leaves
		// 0.25 and reads texel 1, and -0.25 leaves 0.75 and reads texel 3.
		const double Fraction = Coordinate - FMath::FloorToDouble(Coordinate);
		// A tiny negative coordinate can round to a fraction of exactly 1.0, which would index one
		// past the end; the clamp prevents that.
		return FMath::Clamp(int32(Fraction * Extent), 0, Extent - 1);
	}

	bool IsWhite(const FLinearColor& Tint)
	{
		// Treating a nearly white tint as white lets BakeTriangle copy texels unchanged, without a
		// trip through linear colour and back.
		return FMath::Abs(Tint.R - 1.0f) < 1e-4f && FMath::Abs(Tint.G - 1.0f) < 1e-4f && FMath::Abs(Tint.B - 1.0f) < 1e-4f && FMath::Abs(Tint.A - 1.0f) < 1e-4f;
	}

	FColor Tinted(const FColor& Texel, const FLinearColor& Tint)
	{
		// The tint is multiplied in linear space, so the texel is decoded from sRGB first and
		// encoded again afterwards. Alpha takes no part, and the result is opaque.
		const FLinearColor Linear(FLinearColor::sRGBToLinearTable[Texel.R] * Tint.R, FLinearColor::sRGBToLinearTable[Texel.G] * Tint.G,
			FLinearColor::sRGBToLinearTable[Texel.B] * Tint.B, 1.0f);
		FColor Out = Linear.ToFColorSRGB();
		Out.A = 255;
		return Out;
	}

	/** A pixel bound of a coordinate already known to be finite, clamped before it becomes an integer. */
	int32 PixelBound(double Value, int32 Size)
	{
		return int32(FMath::Clamp(Value, 0.0, double(Size - 1)));
	}
}

FTeskuColourSample TeskuAssembly::ColourSampleOf(const UMaterialInterface* Material)
{
	const UTexture* Direct = nullptr;
	FTeskuColourSample Sample = ColourSampleLeavingTexels(Material, Direct);
	// The sample comes back with its size but no pixels when Direct is set, so the whole image is
	// copied here in one go.
	if (Direct) { CopyTexels(*Direct, 0, Sample.Width * Sample.Height, Sample); }
	return Sample;
}

FTeskuColourSample TeskuAssembly::ColourSampleLeavingTexels(const UMaterialInterface* Material, const UTexture*& OutDirect)
{
	// When this ends up set, the sample has a width and height but no pixels, and the caller must
	// fill them with CopyTexels. Until then BakeTriangle would find too few texels and paint the
	// flat colour.
	OutDirect = nullptr;
	FTeskuColourSample Sample;
	if (Material)
	{
		const FName Configured = UTeskuProjectSettings::Get().ParameterNames.BaseColorTint;
		const FName TintName = Configured.IsNone() ? FName(TEXT("BaseColorTint")) : Configured;
		FLinearColor Tint;
		// A material without that parameter leaves the sample's default tint in place.
		if (Material->GetVectorParameterValue(FMaterialParameterInfo(TintName), Tint)) { Sample.Tint = Tint; }
	}
	const UTexture* Texture = Material ? FTeskuGlbExporter::BaseColorTextureOf(Material) : nullptr;
	// An 8-bit sRGB colour source already holds the colours: copied as they are, not read out and converted (an atlas is 64 MiB).
	if (Texture && HoldsColourTexels(Texture->Source))
	{
		Sample.Width = Texture->Source.GetSizeX();
		Sample.Height = Texture->Source.GetSizeY();
		OutDirect = Texture;
		return Sample;
	}
	FImage Image;
	if (Texture && Texture->Source.IsValid() && Texture->Source.GetMipImage(Image, 0, 0, 0) && Image.SizeX > 0 && Image.SizeY > 0)
	{
		// Other source formats are brought to the same layout, 8-bit BGRA in sRGB, so baking has
		// one kind of texel to read.
		Image.ChangeFormat(ERawImageFormat::BGRA8, EGammaSpace::sRGB);
		const TArrayView<const FColor> Texels = static_cast<const FImage&>(Image).AsBGRA8();
		Sample.Pixels.Append(Texels.GetData(), Texels.Num());
		Sample.Width = Image.SizeX;
		Sample.Height = Image.SizeY;
		return Sample;
	}
	// Reached without a material, without a base colour texture, or when its source cannot be
	// read; the sample then has no texels, and BakeTriangle uses this one colour.
	Sample.FlatColour = FTeskuGlbExporter::BaseColorOf(Material).ToFColorSRGB();
	return Sample;
}

bool TeskuAssembly::HoldsColourTexels(const FTextureSource& Source)
{
	// CopyTexels reads the mip's bytes directly as FColor, so all of this must hold: BGRA8 layout,
	// sRGB, a single slice, and exactly four bytes per pixel. A 4 by 4 image must therefore
	// measure 64 bytes.
	return Source.IsValid() && Source.GetFormat() == TSF_BGRA8 && Source.bSRGBForImages && Source.GetNumSlices() == 1 && Source.LockMipReadOnly(0)
		&& Source.CalcMipSize(0) == int64(Source.GetSizeX()) * Source.GetSizeY() * int64(sizeof(FColor));
}

void TeskuAssembly::CopyTexels(const UTexture& Texture, int32 First, int32 Count, FTeskuColourSample& Sample)
{
	// The image may be copied in runs, which must start at 0 and follow in order because each is
	// appended: for 16 texels, (0, 8) and then (8, 8). The first run clears old pixels and
	// reserves room for all. The range is not checked, so First + Count must stay within the
	// image.
	if (First == 0) { Sample.Pixels.Reset(Sample.Width * Sample.Height); }
	Sample.Pixels.Append(reinterpret_cast<const FColor*>(Texture.Source.LockMipReadOnly(0)) + First, Count);
}

void TeskuAssembly::BakeTriangle(TArray<FColor>& Pixels, TArray<uint8>& Coverage, int32 Size, const FVector2f (&Atlas)[3], const FVector2f (&Source)[3],
	const FTeskuColourSample& Sample)
{
	using namespace Tesku::Private::AssemblyBake;
	if (Size <= 0 || Pixels.Num() < Size * Size || Coverage.Num() < Size * Size) { return; }
	double X[3], Y[3];
	for (int32 Corner = 0; Corner < 3; ++Corner)
	{
		X[Corner] = double(Atlas[Corner].X) * Size;
		Y[Corner] = double(Atlas[Corner].Y) * Size;
		if (!FMath::IsFinite(X[Corner]) || !FMath::IsFinite(Y[Corner])) { return; }
	}
	// Twice the signed area of the triangle in pixels. The weights below are divided by it, so its
	// sign cancels and both windings are drawn; a triangle with almost no area is skipped before
	// that division.
	const double Twice = (X[1] - X[0]) * (Y[2] - Y[0]) - (Y[1] - Y[0]) * (X[2] - X[0]);
	if (FMath::Abs(Twice) < 1e-12) { return; }
	const int32 MinX = PixelBound(FMath::FloorToDouble(FMath::Min3(X[0], X[1], X[2])), Size);
	const int32 MaxX = PixelBound(FMath::CeilToDouble(FMath::Max3(X[0], X[1], X[2])), Size);
	const int32 MinY = PixelBound(FMath::FloorToDouble(FMath::Min3(Y[0], Y[1], Y[2])), Size);
	const int32 MaxY = PixelBound(FMath::CeilToDouble(FMath::Max3(Y[0], Y[1], Y[2])), Size);
	// A sample whose size does not match its texels is read as having none.
	const bool bTexels = Sample.Width > 0 && Sample.Height > 0 && Sample.Pixels.Num() >= int64(Sample.Width) * Sample.Height;
	const bool bTint = !IsWhite(Sample.Tint);
	for (int32 PixelY = MinY; PixelY <= MaxY; ++PixelY)
	{
		for (int32 PixelX = MinX; PixelX <= MaxX; ++PixelX)
		{
			// Each pixel is tested at its centre. For corners (0, 0), (4, 0), (0, 4), Twice is 16
			// and pixel (0, 0) gets the weights 0.75, 0.125 and 0.125, so it is inside.
			const double Cx = PixelX + 0.5;
			const double Cy = PixelY + 0.5;
			const double W0 = ((X[1] - Cx) * (Y[2] - Cy) - (Y[1] - Cy) * (X[2] - Cx)) / Twice;
			const double W1 = ((X[2] - Cx) * (Y[0] - Cy) - (Y[2] - Cy) * (X[0] - Cx)) / Twice;
			const double W2 = 1.0 - W0 - W1;
			// The small margin takes in pixels on shared edges, so neighbouring triangles leave no seams.
			if (W0 < -1e-4 || W1 < -1e-4 || W2 < -1e-4) { continue; }
			FColor Colour = Sample.FlatColour;
			if (bTexels)
			{
				const double U = W0 * Source[0].X + W1 * Source[1].X + W2 * Source[2].X;
				const double V = W0 * Source[0].Y + W1 * Source[1].Y + W2 * Source[2].Y;
				// Reads the nearest texel without blending, wrapping both coordinates; rows follow
				// V from the first row of the image.
				const FColor& Texel = Sample.Pixels[TexelIndex(V, Sample.Height) * Sample.Width + TexelIndex(U, Sample.Width)];
				Colour = bTint ? Tinted(Texel, Sample.Tint) : Texel;
			}
			const int32 Index = PixelY * Size + PixelX;
			// Where triangles overlap, the one baked last wins. The coverage mark tells
			// DilateAtlas which pixels hold real colour.
			Pixels[Index] = Colour;
			Coverage[Index] = 1;
		}
	}
}

void TeskuAssembly::DilateAtlas(TArray<FColor>& Pixels, TArray<uint8>& Coverage, int32 Size, int32 Passes)
{
	if (Size <= 0 || Pixels.Num() < Size * Size || Coverage.Num() < Size * Size) { return; }
	TArray<uint8> Next;
	for (int32 Pass = 0; Pass < Passes; ++Pass)
	{
		// New marks go into this copy while Coverage keeps the state before the pass, so colour
		// grows by one pixel per pass. Marking Coverage directly would let a colour run along a
		// whole row in a single pass.
		Next = Coverage;
		for (int32 Y = 0; Y < Size; ++Y)
		{
			for (int32 X = 0; X < Size; ++X)
			{
				const int32 Index = Y * Size + X;
				if (Coverage[Index]) { continue; }
				const int32 Neighbours[4][2] = {{X - 1, Y}, {X + 1, Y}, {X, Y - 1}, {X, Y + 1}};
				for (const int32 (&Neighbour)[2] : Neighbours)
				{
					if (Neighbour[0] < 0 || Neighbour[0] >= Size || Neighbour[1] < 0 || Neighbour[1] >= Size) { continue; }
					const int32 From = Neighbour[1] * Size + Neighbour[0];
					if (!Coverage[From]) { continue; }
					// Written in place, because a pass reads only pixels that were covered before
					// it and writes only uncovered ones. The first covered neighbour wins, in the
					// order left, right, above, below.
					Pixels[Index] = Pixels[From];
					Next[Index] = 1;
					break;
				}
			}
		}
		// Grown pixels become sources for the next pass: if only X = 0 of a row is covered, two
		// passes fill X = 1 and then X = 2. The caller's Coverage ends up including them.
		Swap(Coverage, Next);
	}
}
