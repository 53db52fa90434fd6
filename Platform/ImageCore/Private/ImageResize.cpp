// Resizing between image views: going down, a separable area average that reads each source row
// once into one row of linear colour; going up, bilinear between pixel centres.
#include "ImageCoreUtils.h"

#include <cmath>
#include "ImagePixelCodec.h"

namespace
{
	using namespace UE::ImageCore::Private;

	/** The source pixels one destination pixel covers along one axis, and their weights. */
	struct FSpan
	{
		// First source pixel touched, even if only in part, and how many pixels from there on
		// carry a weight.
		int32 First = 0;
		int32 Count = 0;
		// Where this span's weights start in the weight array that all spans of the axis share;
		// Count weights follow, in pixel order from First.
		int32 WeightOffset = 0;
		/** The covered share of the span's pixels, summed. */
		double Total = 0.0;
	};

	// Lays DestSize equal intervals over the source axis and records how much of each source pixel
	// falls inside each one. For 5 pixels going to 2, the scale is 2.5: the first span starts at
	// pixel 0 with weights 1, 1, 0.5 and the second at pixel 2 with weights 0.5, 1, 1, so the
	// shared pixel is split between them and both totals are 2.5.
	void MakeSpans(int32 SourceSize, int32 DestSize, TArray<FSpan>& OutSpans, TArray<float>& OutWeights)
	{
		const double Scale = (double)SourceSize / DestSize;
		OutSpans.SetNum(DestSize);
		OutWeights.Reset();
		for (int32 Index = 0; Index < DestSize; ++Index)
		{
			const double Start = Index * Scale;
			const double End = (Index + 1) * Scale;
			FSpan& Span = OutSpans[Index];
			Span.First = (int32)Start;
			Span.WeightOffset = OutWeights.Num();
			// Rounding up takes in the last, partly covered pixel; the minimum stops a rounding
			// error in End from adding a pixel beyond the source.
			const int32 Last = FMath::Min((int32)std::ceil(End), SourceSize);
			for (int32 Source = Span.First; Source < Last; ++Source)
			{
				// The length of overlap between the pixel's unit interval and the span's interval:
				// 1 inside, a fraction at either end.
				const double Weight = FMath::Max(0.0, FMath::Min(End, Source + 1.0) - FMath::Max(Start, (double)Source));
				OutWeights.Add((float)Weight);
				Span.Total += Weight;
			}
			Span.Count = OutWeights.Num() - Span.WeightOffset;
		}
	}

	/** Reads pixels of any format as linear colour; 8-bit values go through a table made once. */
	class FRowReader
	{
	public:
		FRowReader(const FImageView& Image) : Format(Image.Format), Gamma(EffectiveGamma(Image.Format, Image.GammaSpace)), Bytes(Image.GetBytesPerPixel())
		{
			// Filled whatever the format, though only the BGRA8 branch of Read looks values up in
			// it; G8 goes through ReadPixel like the rest.
			for (int32 Value = 0; Value < 256; ++Value) { Table[Value] = Decode8((uint8)Value, Gamma); }
		}

		void Read(const uint8* Row, int32 Width, FLinearColor* Out) const
		{
			if (Format == ERawImageFormat::BGRA8)
			{
				// The bytes lie in the order blue, green, red, alpha, so red comes from index 2.
				// Alpha is divided by 255 without the table because it is not gamma-encoded.
				for (int32 X = 0; X < Width; ++X, Row += 4) { Out[X] = FLinearColor(Table[Row[2]], Table[Row[1]], Table[Row[0]], Row[3] / 255.0f); }
				return;
			}
			for (int32 X = 0; X < Width; ++X) { Out[X] = ReadPixel(Row + X * Bytes, Format, Gamma); }
		}

		FLinearColor ReadOne(const uint8* Pixel) const { return ReadPixel(Pixel, Format, Gamma); }

	private:
		ERawImageFormat::Type Format;
		EGammaSpace Gamma;
		int64 Bytes;
		float Table[256];
	};

	// Shrinks one slice in two passes: each needed source row is averaged across into Across, then
	// added to Sum with its vertical weight. Weights stay unnormalised until the pixel is written,
	// and the sums are kept in linear colour so that gamma does not skew the average.
	void AverageDown(const FImageView& Source, const FImageView& Dest, const uint8* SourceSlice, uint8* DestSlice)
	{
		TArray<FSpan> Columns;
		TArray<float> ColumnWeights;
		TArray<FSpan> Rows;
		TArray<float> RowWeights;
		MakeSpans(Source.SizeX, Dest.SizeX, Columns, ColumnWeights);
		MakeSpans(Source.SizeY, Dest.SizeY, Rows, RowWeights);

		const FRowReader Reader(Source);
		const int64 SourceRowBytes = Source.SizeX * Source.GetBytesPerPixel();
		const int64 DestBytes = Dest.GetBytesPerPixel();
		const EGammaSpace DestGamma = EffectiveGamma(Dest.Format, Dest.GammaSpace);
		TArray<FLinearColor> SourceRow;
		SourceRow.SetNumUninitialized(Source.SizeX);
		// One source row averaged across; a row on the border of two destination rows is read once.
		TArray<FLinearColor> Across;
		Across.SetNumUninitialized(Dest.SizeX);
		// Matches no real row, so the first row asked for is read.
		int32 AcrossRow = INDEX_NONE;
		TArray<FLinearColor> Sum;
		Sum.SetNumUninitialized(Dest.SizeX);

		for (int32 Y = 0; Y < Dest.SizeY; ++Y)
		{
			const FSpan& Down = Rows[Y];
			for (FLinearColor& Value : Sum) { Value = FLinearColor(0, 0, 0, 0); }
			for (int32 Step = 0; Step < Down.Count; ++Step)
			{
				const int32 SourceY = Down.First + Step;
				// Rows are visited in rising order, so only the latest one needs keeping. With 5
				// rows going to 2, source row 2 ends the first destination row and begins the
				// second, and the second use finds it still in Across.
				if (SourceY != AcrossRow)
				{
					Reader.Read(SourceSlice + SourceY * SourceRowBytes, Source.SizeX, SourceRow.GetData());
					for (int32 X = 0; X < Dest.SizeX; ++X)
					{
						const FSpan& Span = Columns[X];
						const FLinearColor* Pixel = SourceRow.GetData() + Span.First;
						const float* Weight = ColumnWeights.GetData() + Span.WeightOffset;
						FLinearColor Value(0, 0, 0, 0);
						for (int32 Index = 0; Index < Span.Count; ++Index) { Value += Pixel[Index] * Weight[Index]; }
						Across[X] = Value;
					}
					AcrossRow = SourceY;
				}
				const float Weight = RowWeights[Down.WeightOffset + Step];
				for (int32 X = 0; X < Dest.SizeX; ++X) { Sum[X] += Across[X] * Weight; }
			}
			uint8* Out = DestSlice + (int64)Y * Dest.SizeX * DestBytes;
			for (int32 X = 0; X < Dest.SizeX; ++X, Out += DestBytes)
			{
				// The weight of the whole covered rectangle is the product of the two axis totals,
				// for example 2.5 * 2.5 = 6.25 for 5x5 going to 2x2. Dividing by it turns the sum
				// into an average.
				const double Total = Columns[X].Total * Down.Total;
				WritePixel(Out, Dest.Format, DestGamma, Total > 0.0 ? Sum[X] / (float)Total : Sum[X]);
			}
		}
	}

	// Blends the four source pixels around each destination centre. It also runs when one side
	// grows while the other shrinks, and then the shrinking side is sampled at two neighbours
	// rather than averaged.
	void InterpolateUp(const FImageView& Source, const FImageView& Dest, const uint8* SourceSlice, uint8* DestSlice)
	{
		const FRowReader Reader(Source);
		const int64 SourceBytes = Source.GetBytesPerPixel();
		const int64 DestBytes = Dest.GetBytesPerPixel();
		const EGammaSpace DestGamma = EffectiveGamma(Dest.Format, Dest.GammaSpace);
		// Widened to 64 bits before multiplying, so the pixel index of a large image does not
		// overflow.
		auto At = [&](int32 X, int32 Y) { return Reader.ReadOne(SourceSlice + ((int64)Y * Source.SizeX + X) * SourceBytes); };
		const double ScaleX = (double)Source.SizeX / Dest.SizeX;
		const double ScaleY = (double)Source.SizeY / Dest.SizeY;
		for (int32 Y = 0; Y < Dest.SizeY; ++Y)
		{
			// The half-pixel shifts line up pixel centres instead of corners. For 2 rows going to
			// 4, the positions are -0.25, 0.25, 0.75 and 1.25; the clamp makes the outer two 0 and
			// 1, so edges repeat the border row.
			const double FY = FMath::Clamp((Y + 0.5) * ScaleY - 0.5, 0.0, Source.SizeY - 1.0);
			const int32 IY = (int32)FY;
			// On the last row the neighbour is the row itself, which keeps the read inside the
			// slice.
			const int32 NY = FMath::Min(IY + 1, Source.SizeY - 1);
			const float TY = (float)(FY - IY);
			for (int32 X = 0; X < Dest.SizeX; ++X)
			{
				const double FX = FMath::Clamp((X + 0.5) * ScaleX - 0.5, 0.0, Source.SizeX - 1.0);
				const int32 IX = (int32)FX;
				const int32 NX = FMath::Min(IX + 1, Source.SizeX - 1);
				const float TX = (float)(FX - IX);
				const FLinearColor Top = At(IX, IY) * (1.0f - TX) + At(NX, IY) * TX;
				const FLinearColor Bottom = At(IX, NY) * (1.0f - TX) + At(NX, NY) * TX;
				WritePixel(DestSlice + ((int64)Y * Dest.SizeX + X) * DestBytes, Dest.Format, DestGamma, Top * (1.0f - TY) + Bottom * TY);
			}
		}
	}
}

void FImageCore::ResizeImage(const FImageView& Source, const FImageView& Dest)
{
	if (!Source.RawData || !Dest.RawData || Source.SizeX <= 0 || Source.SizeY <= 0 || Dest.SizeX <= 0 || Dest.SizeY <= 0) { return; }
	if (Source.NumSlices != Dest.NumSlices || Source.GetBytesPerPixel() == 0 || Dest.GetBytesPerPixel() == 0) { return; }
	// Equal sizes count as going down: each span is then one pixel of weight 1, so the average
	// becomes a plain format conversion.
	const bool bDown = Source.SizeX >= Dest.SizeX && Source.SizeY >= Dest.SizeY;
	const int64 SourceSliceBytes = (int64)Source.SizeX * Source.SizeY * Source.GetBytesPerPixel();
	const int64 DestSliceBytes = (int64)Dest.SizeX * Dest.SizeY * Dest.GetBytesPerPixel();
	for (int32 Slice = 0; Slice < Source.NumSlices; ++Slice)
	{
		const uint8* SourceSlice = static_cast<const uint8*>(Source.RawData) + Slice * SourceSliceBytes;
		uint8* DestSlice = static_cast<uint8*>(Dest.RawData) + Slice * DestSliceBytes;
		if (bDown) { AverageDown(Source, Dest, SourceSlice, DestSlice); }
		else { InterpolateUp(Source, Dest, SourceSlice, DestSlice); }
	}
}
