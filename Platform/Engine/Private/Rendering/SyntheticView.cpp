/*
 * Paints a world as flat rectangles, one for the bounding box of each primitive that can be seen.
 * RenderSyntheticView fills the background, projects the boxes of the persistent level's actors
 * with ProjectBox, sorts them by depth and paints them over each other, with Shade picking the
 * colour for the view mode. The order matters: there is no depth buffer, so a nearer box covers a
 * farther one just by being painted later.
 */
#include "Rendering/SyntheticView.h"

#include "Components/PrimitiveComponent.h"
#include "Engine/Level.h"
#include "Engine/World.h"
#include "GameFramework/Actor.h"
#include "GameFramework/WorldSettings.h"
#include "Math/RotationMatrix.h"
#include "Misc/App.h"
#include "Testing/ViewportTesting.h"

namespace Tesku::Private::SyntheticView
{
	struct FProjectedBox
	{
		// Max is exclusive, and all four are already clamped to the picture, so the painting loops
		// need no bounds checks.
		int32 MinX, MinY, MaxX, MaxY;
		double Depth;
		FColor Color;
	};

	/** Screen rectangle of a world box, or false when it lies wholly behind the camera or off screen. */
	bool ProjectBox(const FBox& Box, const FSyntheticViewParams& View, const FVector& Forward, const FVector& Right, const FVector& Up,
		FIntPoint Size, FProjectedBox& Out)
	{
		const double HalfW = Size.X * 0.5;
		const double HalfH = Size.Y * 0.5;
		// Pixels per unit of X/Z: 800 pixels wide at 90 degrees gives 400 / tan(45) = 400. The
		// clamp keeps the tangent above zero and finite.
		const double Focal = View.bPerspective ? HalfW / FMath::Tan(FMath::DegreesToRadians(FMath::Clamp(View.FOVDegrees, 1.0f, 170.0f) * 0.5)) : 0.0;
		const double OrthoScale = View.bPerspective ? 0.0 : Size.X / FMath::Max((double)View.OrthoWidth, 1.0);
		const double Near = 1.0;
		// Inverted limits, so the first corner replaces all four.
		double MinX = 1e300, MinY = 1e300, MaxX = -1e300, MaxY = -1e300;
		double Depth = 0.0;
		int32 InFront = 0;
		for (int32 Corner = 0; Corner < 8; ++Corner)
		{
			// The three low bits of Corner choose Min or Max on each axis: corner 5 takes Max.X,
			// Min.Y and Max.Z.
			const FVector Point((Corner & 1) ? Box.Max.X : Box.Min.X, (Corner & 2) ? Box.Max.Y : Box.Min.Y, (Corner & 4) ? Box.Max.Z : Box.Min.Z);
			const FVector Delta = Point - View.Location;
			double Z = FVector::DotProduct(Delta, Forward);
			const double X = FVector::DotProduct(Delta, Right);
			const double Y = FVector::DotProduct(Delta, Up);
			if (Z > Near) { ++InFront; }
			// Sums to the mean depth of the corners, taken before Z is limited below.
			Depth += Z / 8.0;
			double SX, SY;
			if (View.bPerspective)
			{
				// A corner behind the camera is pulled to the near distance, which avoids dividing
				// by zero or flipping its side.
				Z = FMath::Max(Z, Near);
				SX = HalfW + X / Z * Focal;
				// Y is subtracted because rows count down from the top.
				SY = HalfH - Y / Z * Focal;
			}
			else
			{
				SX = HalfW + X * OrthoScale;
				SY = HalfH - Y * OrthoScale;
			}
			MinX = FMath::Min(MinX, SX); MaxX = FMath::Max(MaxX, SX);
			MinY = FMath::Min(MinY, SY); MaxY = FMath::Max(MaxY, SY);
		}
		// Only a perspective view drops boxes behind the camera; an orthographic one still draws
		// them.
		if (View.bPerspective && InFront == 0) { return false; }
		// Clamped as doubles before the cast, as a corner at the near distance can land far
		// outside the int32 range.
		Out.MinX = (int32)FMath::Clamp(FMath::FloorToDouble(MinX), 0.0, (double)Size.X);
		Out.MaxX = (int32)FMath::Clamp(FMath::CeilToDouble(MaxX), 0.0, (double)Size.X);
		Out.MinY = (int32)FMath::Clamp(FMath::FloorToDouble(MinY), 0.0, (double)Size.Y);
		Out.MaxY = (int32)FMath::Clamp(FMath::CeilToDouble(MaxY), 0.0, (double)Size.Y);
		Out.Depth = Depth;
		return Out.MaxX > Out.MinX && Out.MaxY > Out.MinY;
	}

	FColor Background(int32 Y, int32 Height, uint8 Alpha)
	{
		// Sky above the middle of the picture, ground below.
		const double T = Height > 1 ? (double)Y / (Height - 1) : 0.0;
		// A quarter of the way down, T is 0.25 and the colour is 105, 155, 220.
		if (T < 0.5) { return FColor((uint8)(90 + 60 * T), (uint8)(140 + 60 * T), 220, Alpha); }
		return FColor(70, 66, 60, Alpha);
	}

	FColor Shade(const FColor& Color, EViewModeIndex Mode, double Depth, uint8 Alpha)
	{
		switch (Mode)
		{
		case VMI_Unlit:
		case VMI_VisualizeBuffer:
			return FColor(Color.R, Color.G, Color.B, Alpha);
		case VMI_LightingOnly:
		case VMI_Lit_DetailLighting:
			return FColor(180, 180, 180, Alpha);
		default:
		{
			// Farther boxes are a little darker, so overlapping boxes stay apart.
			const double Light = FMath::Clamp(1.0 - Depth / 200000.0, 0.55, 1.0);
			// Depth 50000 gives 0.75; from 90000 on the factor stays at 0.55.
			return FColor((uint8)(Color.R * Light), (uint8)(Color.G * Light), (uint8)(Color.B * Light), Alpha);
		}
		}
	}

	bool IsWireframe(EViewModeIndex Mode) { return Mode == VMI_Wireframe || Mode == VMI_BrushWireframe; }
}

namespace UE::Engine::Rendering
{
	bool CanRenderNow()
	{
		return FApp::CanEverRender() && FViewportTesting::IsRenderingAvailable();
	}

	FColor SyntheticActorColor(const AActor* Actor)
	{
		// The same name gives the same colour within a run; no actor gives 64, 64, 64.
		const uint32 Hash = Actor ? GetTypeHash(Actor->GetName()) * 2654435761u : 0u;
		// The mask leaves at most 191, so adding 64 reaches 255 without wrapping.
		return FColor((uint8)(64 + (Hash & 0xBF)), (uint8)(64 + ((Hash >> 8) & 0xBF)), (uint8)(64 + ((Hash >> 16) & 0xBF)), 255);
	}

	void RenderSyntheticView(const UWorld* World, const FSyntheticViewParams& View, FIntPoint Size, TArray<FColor>& OutPixels)
	{
		using namespace Tesku::Private::SyntheticView;
		OutPixels.Reset();
		if (Size.X <= 0 || Size.Y <= 0) { return; }
		// Left uninitialised because the loop below writes every pixel.
		OutPixels.SetNumUninitialized(Size.X * Size.Y);
		for (int32 Y = 0; Y < Size.Y; ++Y)
		{
			const FColor Row = Background(Y, Size.Y, View.Alpha);
			for (int32 X = 0; X < Size.X; ++X) { OutPixels[Y * Size.X + X] = Row; }
		}
		// Without a level the picture is the background alone.
		if (!World || !World->PersistentLevel) { return; }

		FVector Forward, Right, Up;
		FRotationMatrix(View.Rotation).GetUnitAxes(Forward, Right, Up);
		TArray<FProjectedBox> Boxes;
		for (const AActor* Actor : World->PersistentLevel->Actors)
		{
			if (!Actor || !IsValid(Actor) || Actor->IsA(AWorldSettings::StaticClass())) { continue; }
			// An empty list means no filter, not an empty picture.
			if (!View.OnlyActors.IsEmpty() && !View.OnlyActors.Contains(Actor)) { continue; }
			if (View.bEditorView ? Actor->IsHiddenEd() : Actor->IsHidden()) { continue; }
			for (UActorComponent* Component : Actor->GetComponents())
			{
				const UPrimitiveComponent* Primitive = Cast<UPrimitiveComponent>(Component);
				if (!Primitive || !Primitive->IsRegistered() || !Primitive->IsVisible()) { continue; }
				if (!View.bEditorView && Primitive->bHiddenInGame) { continue; }
				const FBox Box = Primitive->CalcBounds(Primitive->GetComponentTransform()).GetBox();
				FProjectedBox Projected;
				if (!Box.IsValid || !ProjectBox(Box, View, Forward, Right, Up, Size, Projected)) { continue; }
				Projected.Color = SyntheticActorColor(Actor);
				Boxes.Add(Projected);
			}
		}
		// Far to near, so nearer boxes cover farther ones; ties keep level order.
		Boxes.StableSort([](const FProjectedBox& A, const FProjectedBox& B) { return A.Depth > B.Depth; });
		const bool bWire = IsWireframe(View.ViewMode);
		for (const FProjectedBox& Box : Boxes)
		{
			const FColor Color = Shade(Box.Color, View.ViewMode, Box.Depth, View.Alpha);
			for (int32 Y = Box.MinY; Y < Box.MaxY; ++Y)
			{
				for (int32 X = Box.MinX; X < Box.MaxX; ++X)
				{
					// For a box cut off by the picture's border, the edge is drawn along that
					// border.
					const bool bEdge = X == Box.MinX || X == Box.MaxX - 1 || Y == Box.MinY || Y == Box.MaxY - 1;
					if (!bWire || bEdge) { OutPixels[Y * Size.X + X] = Color; }
				}
			}
		}
	}
}
