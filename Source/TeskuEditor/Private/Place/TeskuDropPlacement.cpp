/*
 * Finds a spot in the level for something that arrives without a location, and reads an asset's
 * real size out of its listing record. DropTransform tries a trace through the cursor, then a
 * point ahead of the camera, and ends at the identity. The placement functions read the editor's
 * current level viewport client on each call and keep no state of their own.
 */
#include "Place/TeskuDropPlacement.h"

#include "Api/TeskuAssetModel.h"
#include "CollisionQueryParams.h"
#include "Commands/TeskuCommandHelpers.h"
#include "Dom/JsonObject.h"
#include "Editor.h"
#include "Engine/HitResult.h"
#include "Engine/World.h"
#include "Import/TeskuEnrichmentParser.h"
#include "LevelEditorViewport.h"
#include "Serialization/JsonSerializer.h"
#include "Serialization/JsonWriter.h"
#include "UnrealClient.h"

namespace Tesku::Private::DropPlacement
{
	/** Facing the viewer (its +X back towards the camera), upright. */
	FTransform Facing(double CameraYaw, const FVector& Location)
	{
		// The half turn points +X against the view: a camera at yaw 90 looks along +Y, and the
		// thing's +X then points along -Y.
		return FTransform(FRotator(0.0, CameraYaw + 180.0, 0.0), Location, FVector::OneVector);
	}
}

TOptional<FTransform> TeskuPlace::TraceUnderCursor()
{
	using namespace Tesku::Private::DropPlacement;
	const FLevelEditorViewportClient* Client = GCurrentLevelEditingViewportClient;
	if (!Client || !Client->Viewport) { return {}; }
	FIntPoint Mouse;
	Client->Viewport->GetMousePos(Mouse);
	const FIntPoint Size = Client->Viewport->GetSizeXY();
	if (Mouse.X < 0 || Mouse.Y < 0 || Mouse.X >= Size.X || Mouse.Y >= Size.Y) { return {}; }
	UWorld* World = TeskuCommands::GetEditorWorld();
	if (!World) { return {}; }
	FVector Origin, Direction;
	Client->DeprojectScreenToWorld(Mouse.X, Mouse.Y, Origin, Direction);
	FHitResult Hit;
	const FCollisionQueryParams Params(CursorTraceTag(), true);
	// A miss, such as the cursor over open sky, gives an unset result instead of a far point, so
	// DropTransform goes on to the spot in front of the camera.
	if (!World->LineTraceSingleByChannel(Hit, Origin, Origin + Direction * CursorTraceLength, ECC_Visibility, Params)) { return {}; }
	return Facing(Client->GetViewRotation().Yaw, Hit.ImpactPoint);
}

TOptional<FTransform> TeskuPlace::TraceInFrontOfCamera()
{
	using namespace Tesku::Private::DropPlacement;
	const FLevelEditorViewportClient* Client = GCurrentLevelEditingViewportClient;
	if (!Client) { return {}; }
	const double Yaw = Client->GetViewRotation().Yaw;
	// Pitch is left out, so a camera looking steeply down still gets a point 300 cm ahead of it.
	const FVector Ahead = FRotator(0.0, Yaw, 0.0).Vector();
	FVector Point = Client->GetViewLocation() + Ahead * InFrontDistance;
	if (const UWorld* World = TeskuCommands::GetEditorWorld())
	{
		FHitResult Hit;
		// With the camera at Z 200 this runs from Z 300 down to Z -4800. Without a hit, Point
		// stays at camera height.
		if (World->LineTraceSingleByChannel(Hit, Point + FVector(0.0, 0.0, InFrontAbove), Point - FVector(0.0, 0.0, InFrontBelow), ECC_Visibility))
		{
			Point = Hit.ImpactPoint;
		}
	}
	return Facing(Yaw, Point);
}

FTransform TeskuPlace::DropTransform()
{
	if (const TOptional<FTransform> UnderCursor = TraceUnderCursor()) { return UnderCursor.GetValue(); }
	if (const TOptional<FTransform> InFront = TraceInFrontOfCamera()) { return InFront.GetValue(); }
	return FTransform::Identity;
}

TOptional<FVector> TeskuPlace::ViewportCameraLocation()
{
	const FLevelEditorViewportClient* Client = GCurrentLevelEditingViewportClient;
	if (!Client) { return {}; }
	return Client->GetViewLocation();
}

TOptional<FVector> TeskuPlace::AssetSizeFromListing(const FTeskuAssetModel& Asset)
{
	if (!Asset.Enrichment) { return {}; }
	FString Text;
	const TSharedRef<TJsonWriter<>> Writer = TJsonWriterFactory<>::Create(&Text);
	if (!FJsonSerializer::Serialize(Asset.Enrichment.ToSharedRef(), Writer)) { return {}; }
	FTeskuEnrichment Enrichment;
	if (!ParseEnrichment(Text, Enrichment)) { return {}; }
	const FVector Metres = Enrichment.DimensionsM;
	if (Metres.GetAbs().GetMax() <= ListingSideEpsilonM) { return {}; }
	const FVector Cm = Metres * 100.0;
	// Sides of 0.3, 0.2 and 0.45 m pass as 30 x 20 x 45 cm; a single side of 0.005 m, or 0.5 cm,
	// rejects the whole size.
	const double Smallest = Cm.GetMin();
	// A side that is not a number fails the first test too.
	if (!(Smallest >= ListingMinSideCm) || Cm.GetMax() > ListingMaxSideCm) { return {}; }
	return Cm;
}
