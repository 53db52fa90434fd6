// The colour guide: triangles rasterised over their UV boxes, then grown so filtering at the
// chart borders never reaches the grey.
#include "Modelling/TeskuColourGuide.h"

#include "DynamicMesh/DynamicMesh3.h"

using UE::Geometry::FDynamicMesh3;

namespace Tesku::Private::ColourGuide
{
	// Each pass adds one pixel sideways, up and down; a diagonal neighbour takes two.
	constexpr int32 GrowPasses = 6;

	// Twice the signed area of From, To and Point: the sign tells the side of the edge, and 0 is
	// on it.
	double EdgeValue(const FVector2D& From, const FVector2D& To, const FVector2D& Point)
	{
		return (To.X - From.X) * (Point.Y - From.Y) - (To.Y - From.Y) * (Point.X - From.X);
	}

	/** The pixel range a coordinate span covers, held to the image. */
	void PixelRange(double Low, double High, int32 Size, int32& OutFirst, int32& OutLast)
	{
		// Clamped while still a double, since a far-off UV could overflow int32. In a 2048 image,
		// 2.3 to 5.7 gives 2 to 6, and 2040.5 to 3000 gives 2040 to 2047.
		OutFirst = (int32)FMath::Clamp(FMath::FloorToDouble(Low), 0.0, (double)(Size - 1));
		OutLast = (int32)FMath::Clamp(FMath::CeilToDouble(High), 0.0, (double)(Size - 1));
	}

	void PaintTriangle(TArray<FColor>& Pixels, int32 Size, const FVector2D (&Corner)[3], const FColor& Color)
	{
		int32 X0, X1, Y0, Y1;
		PixelRange(FMath::Min3(Corner[0].X, Corner[1].X, Corner[2].X), FMath::Max3(Corner[0].X, Corner[1].X, Corner[2].X), Size, X0, X1);
		PixelRange(FMath::Min3(Corner[0].Y, Corner[1].Y, Corner[2].Y), FMath::Max3(Corner[0].Y, Corner[1].Y, Corner[2].Y), Size, Y0, Y1);
		for (int32 Y = Y0; Y <= Y1; ++Y)
		{
			for (int32 X = X0; X <= X1; ++X)
			{
				// A pixel is tested at its centre. One lying exactly on a shared edge passes for
				// both triangles, and the later one keeps it.
				const FVector2D Centre(X + 0.5, Y + 0.5);
				const double E0 = EdgeValue(Corner[0], Corner[1], Centre);
				const double E1 = EdgeValue(Corner[1], Corner[2], Centre);
				const double E2 = EdgeValue(Corner[2], Corner[0], Centre);
				// Either winding fills: mirrored charts are painted too.
				if ((E0 >= 0 && E1 >= 0 && E2 >= 0) || (E0 <= 0 && E1 <= 0 && E2 <= 0)) { Pixels[Y * Size + X] = Color; }
			}
		}
	}

	void Grow(TArray<FColor>& Pixels, int32 Size)
	{
		TArray<FColor> Previous;
		for (int32 Pass = 0; Pass < GrowPasses; ++Pass)
		{
			// Neighbours are read from the state before the pass. Read in place, a colour would
			// run along the whole row in a single pass.
			Previous = Pixels;
			for (int32 Y = 0; Y < Size; ++Y)
			{
				for (int32 X = 0; X < Size; ++X)
				{
					// Alpha 0 marks a pixel as unpainted; painted ones are never overwritten here.
					if (Previous[Y * Size + X].A != 0) { continue; }
					const int32 Neighbours[4][2] = {{X + 1, Y}, {X - 1, Y}, {X, Y + 1}, {X, Y - 1}};
					for (const auto& Neighbour : Neighbours)
					{
						if (Neighbour[0] < 0 || Neighbour[0] >= Size || Neighbour[1] < 0 || Neighbour[1] >= Size) { continue; }
						const FColor& Near = Previous[Neighbour[1] * Size + Neighbour[0]];
						if (Near.A != 0)
						{
							// The first painted neighbour wins, in the order right, left, next
							// row, previous row; colours are not blended.
							Pixels[Y * Size + X] = Near;
							break;
						}
					}
				}
			}
		}
	}
}

TArray<uint8> TeskuModelling::BakeSlotColourGuide(const FDynamicMesh3& Mesh, const TArray<FTeskuModelSlot>& Slots, int32 Size)
{
	using namespace Tesku::Private::ColourGuide;
	TArray<uint8> Bytes;
	// Size * Size * 4 is counted in int32, so Size must not exceed 23170.
	if (Size <= 0) { return Bytes; }
	TArray<FColor> Pixels;
	Pixels.Init(FColor(0, 0, 0, 0), Size * Size);

	// Without this UV layer nothing is painted and the whole image comes out grey.
	const UE::Geometry::FDynamicMeshUVOverlay* UVs = Mesh.HasAttributes() ? Mesh.Attributes()->GetUVLayer(0) : nullptr;
	if (UVs)
	{
		const UE::Geometry::FDynamicMeshMaterialAttribute* Ids = Mesh.Attributes()->GetMaterialID();
		for (const int32 Tid : Mesh.TriangleIndices())
		{
			if (!UVs->IsSetTriangle(Tid)) { continue; }
			const UE::Geometry::FIndex3i Elements = UVs->GetTriangle(Tid);
			FVector2D Corner[3];
			bool bFinite = true;
			for (int32 Index = 0; Index < 3; ++Index)
			{
				const FVector2f& UV = UVs->GetElement(Elements[Index]);
				// UVs become pixel units: 0.25 of 2048 is 512. Those outside 0 to 1 are cut off at
				// the image, not wrapped.
				Corner[Index] = FVector2D((double)UV.X * Size, (double)UV.Y * Size);
				bFinite = bFinite && FMath::IsFinite(Corner[Index].X) && FMath::IsFinite(Corner[Index].Y);
			}
			// A broken UV would make the scan range meaningless.
			if (!bFinite) { continue; }
			// A mesh without material ids counts as all slot 0.
			const int32 Id = Ids ? Ids->GetValue(Tid) : 0;
			const FLinearColor Tint = Slots.IsValidIndex(Id) ? Slots[Id].Color : FLinearColor::White;
			PaintTriangle(Pixels, Size, Corner, Tint.ToFColorSRGB());
		}
		Grow(Pixels, Size);
	}

	Bytes.SetNumUninitialized(Size * Size * 4);
	for (int32 Index = 0; Index < Pixels.Num(); ++Index)
	{
		const FColor& Pixel = Pixels[Index];
		const bool bPainted = Pixel.A != 0;
		// Alpha served only as the painted mark until here; the output is opaque everywhere.
		Bytes[Index * 4 + 0] = bPainted ? Pixel.B : 128;
		Bytes[Index * 4 + 1] = bPainted ? Pixel.G : 128;
		Bytes[Index * 4 + 2] = bPainted ? Pixel.R : 128;
		Bytes[Index * 4 + 3] = 255;
	}
	return Bytes;
}
