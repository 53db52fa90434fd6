/*
 * Takes pictures of the level and encodes them as PNG. An actor or a camera view is rendered anew
 * by a temporary scene capture in CaptureOnce, while a viewport capture reads the pixels the
 * viewport already holds. All routes end in EncodePng, which scales the picture down if needed and
 * makes it opaque. Captures touch the editor, the world and render resources, so they belong on
 * the game thread. The last function is separate and exports a target's mesh for upload.
 */
#include "Texture/TeskuReferenceCapture.h"

#include "Camera/CameraActor.h"
#include "Camera/CameraComponent.h"
#include "Components/SceneCaptureComponent2D.h"
#include "Editor.h"
#include "Editor/EditorEngine.h"
#include "Engine/SceneCapture2D.h"
#include "Engine/TextureRenderTarget2D.h"
#include "Engine/World.h"
#include "Export/TeskuGlbExporter.h"
#include "GameFramework/Actor.h"
#include "IImageWrapper.h"
#include "IImageWrapperModule.h"
#include "ImageUtils.h"
#include "LevelEditorViewport.h"
#include "Modules/ModuleManager.h"
#include "Place/TeskuDropPlacement.h"
#include "RenderingThread.h"
#include "Templates/Casts.h"
#include "Texture/TeskuMeshLookups.h"
#include "TextureResource.h"
#include "UnrealClient.h"
#include "UObject/Package.h"

namespace Tesku::Private::ReferenceCapture
{
	FTeskuError NothingToCapture(const TCHAR* Message) { return FTeskuError::Service(Message, TEXT("nothing_to_capture")); }

	// One form for both sources of a camera view, a Camera Actor and the level viewport, so that
	// CaptureOnce need not know which it was.
	struct FCaptureView
	{
		FVector Location = FVector::ZeroVector;
		FRotator Rotation = FRotator::ZeroRotator;
		float FovDegrees = 90.0f;
	};

	/**
	 * One capture of the world into a new Width x Height 8-bit target, read back; unset when nothing
	 * could be rendered. The capture's carrier and the target are gone (garbage) afterwards, so the
	 * level is left as it was.
	 */
	TOptional<TArray<FColor>> CaptureOnce(UWorld* World, const FCaptureView& View, int32 Width, int32 Height, const FLinearColor& ClearColour,
		const TArray<AActor*>* ShowOnly)
	{
		UTextureRenderTarget2D* Target = TeskuCapture::NewCaptureTarget(Width, Height, ClearColour);
		ASceneCapture2D* Carrier = TeskuCapture::SpawnCaptureCarrier(World, View.Location, View.Rotation);
		// Null when there is no world or the spawn failed. The rendering is then skipped, but the
		// clean-up below still runs for the target.
		USceneCaptureComponent2D* Component = Carrier ? Carrier->GetCaptureComponent2D() : nullptr;
		TOptional<TArray<FColor>> Pixels;
		if (Component)
		{
			Component->TextureTarget = Target;
			Component->CaptureSource = SCS_FinalColorLDR;
			// With both automatic captures off, the explicit CaptureScene call below is the only
			// render.
			Component->bCaptureEveryFrame = false;
			Component->bCaptureOnMovement = false;
			Component->FOVAngle = View.FovDegrees;
			if (ShowOnly)
			{
				Component->PrimitiveRenderMode = ESceneCapturePrimitiveRenderMode::PRM_UseShowOnlyList;
				Component->ShowOnlyActors = *ShowOnly;
			}
			Component->CaptureScene();
			TArray<FColor> Read;
			FTextureRenderTargetResource* Resource = Target->GameThread_GetRenderTargetResource();
			// ReadPixels waits for the render thread, so the capture is finished by then. The
			// count is compared in 64 bits and has to fit the size exactly, or the result stays
			// unset.
			if (Resource && Resource->ReadPixels(Read) && int64(Read.Num()) == int64(Width) * Height) { Pixels = MoveTemp(Read); }
			Component->UnregisterComponent();
		}
		// The second false keeps the level from being marked as changed by a carrier that was
		// never meant to be part of it.
		if (Carrier) { Carrier->Destroy(false, false); }
		if (Component) { Component->MarkAsGarbage(); }
		Target->MarkAsGarbage();
		return Pixels;
	}

	/** The actor, then every actor attached below it. */
	TArray<AActor*> ActorAndAttached(AActor* Actor)
	{
		// The actor goes in first, and AddUnique keeps each actor in the list once.
		TArray<AActor*> Actors{Actor};
		TArray<AActor*> Attached;
		Actor->GetAttachedActors(Attached, true, true);
		for (AActor* Child : Attached) { Actors.AddUnique(Child); }
		return Actors;
	}
}

// Renders one actor, with those attached to it, in a square picture from slightly above and to one
// side.
TValueOrError<FTeskuCaptureImage, FTeskuError> TeskuCapture::CaptureActor(AActor* Actor, int32 Size)
{
	using namespace Tesku::Private::ReferenceCapture;
	UWorld* World = Actor ? Actor->GetWorld() : nullptr;
	// Components without collision are measured too, so a purely visual mesh still has a box. An
	// actor with nothing to measure gives an invalid box and is refused.
	const FBox Box = Actor ? Actor->GetComponentsBoundingBox(true, true) : FBox(ForceInit);
	if (!World || !Box.IsValid) { return MakeError(NothingToCapture(TEXT("That actor has nothing to show."))); }
	const int32 Side = FMath::Max(FMath::Min(Size, MaxActorSide), MinActorSide);
	const FVector Centre = Box.GetCenter();
	// Half the box's diagonal, and at least 1 so that a tiny actor does not put the camera on its
	// centre. A box of 200 units a side has extents of 100, hence a radius of about 173 and a
	// distance below of about 523.
	const double Radius = FMath::Max(Box.GetExtent().Size(), 1.0);
	// The bounding sphere fits a 40 degree view with a tenth to spare.
	const double Distance = Radius * 1.1 / FMath::Tan(FMath::DegreesToRadians(20.0));
	// The actor's own heading is the fallback when no viewport camera is known or the camera
	// stands straight above or below the centre, where it gives no heading.
	double Yaw = Actor->GetActorRotation().Yaw;
	if (const TOptional<FVector> Camera = TeskuPlace::ViewportCameraLocation())
	{
		if (FMath::Abs(Camera->X - Centre.X) > 0.0001 || FMath::Abs(Camera->Y - Centre.Y) > 0.0001)
		{
			// The heading from the actor towards the viewport camera, so the picture shows the
			// side the user is looking at.
			Yaw = FMath::RadiansToDegrees(FMath::Atan2(Camera->Y - Centre.Y, Camera->X - Centre.X));
		}
	}
	// Relative to that heading the camera is moved about 22 degrees sideways and 27 degrees up,
	// which shows more than a flat front. The vector is normalised so that Distance alone sets how
	// far away it stands.
	const FVector Direction = FRotator(0.0, Yaw, 0.0).RotateVector(FVector(1.0, -0.4, 0.55).GetSafeNormal());
	FCaptureView View;
	View.Location = Centre + Direction * Distance;
	View.Rotation = (Centre - View.Location).Rotation();
	View.FovDegrees = 40.0f;
	const TArray<AActor*> ShowOnly = ActorAndAttached(Actor);
	TOptional<TArray<FColor>> Pixels = CaptureOnce(World, View, Side, Side, FLinearColor(0.18f, 0.18f, 0.19f, 1.0f), &ShowOnly);
	if (!Pixels) { return MakeError(NothingToCapture(TEXT("The actor could not be rendered (no renderer)."))); }
	return EncodePng(*Pixels, Side, Side, Side, TEXT("actor"));
}

TValueOrError<FTeskuCaptureImage, FTeskuError> TeskuCapture::CaptureCamera(int32 Width)
{
	using namespace Tesku::Private::ReferenceCapture;
	UWorld* World = TeskuTexture::EditorWorld();
	if (!World) { return MakeError(NothingToCapture(TEXT("No level is open."))); }
	TOptional<FCaptureView> View;
	// The first Camera Actor in the selection is used; other selected actors are passed over.
	for (AActor* Actor : TeskuTexture::SelectedActors())
	{
		const ACameraActor* Camera = Cast<ACameraActor>(Actor);
		if (!Camera) { continue; }
		FCaptureView FromCamera;
		FromCamera.Location = Camera->GetActorLocation();
		FromCamera.Rotation = Camera->GetActorRotation();
		FromCamera.FovDegrees = Camera->GetCameraComponent() ? Camera->GetCameraComponent()->FieldOfView : 90.0f;
		View = FromCamera;
		break;
	}
	if (!View)
	{
		// Without a selected camera the viewport lends only its position, rotation and field of
		// view. The scene is rendered anew, so the picture's size does not depend on the
		// viewport's.
		const FLevelEditorViewportClient* Client = FindLevelViewportClient();
		if (!Client) { return MakeError(NothingToCapture(TEXT("Select a Camera Actor, or open a level viewport, to capture a camera view."))); }
		FCaptureView FromViewport;
		FromViewport.Location = Client->GetViewLocation();
		FromViewport.Rotation = Client->GetViewRotation();
		FromViewport.FovDegrees = Client->ViewFOV;
		View = FromViewport;
	}
	// A 16:9 picture in whole numbers: a width of 1024 gives 576. A width of 1 would give 0, hence
	// the lower bound.
	const int32 Height = FMath::Max(1, Width * 9 / 16);
	// A width of 0 or less never reaches the render target; the pixels stay unset and the error
	// below is returned.
	TOptional<TArray<FColor>> Pixels = Width > 0 ? CaptureOnce(World, *View, Width, Height, FLinearColor::Black, nullptr) : TOptional<TArray<FColor>>();
	if (!Pixels) { return MakeError(NothingToCapture(TEXT("The camera view could not be rendered (no renderer)."))); }
	return EncodePng(*Pixels, Width, Height, Width, TEXT("camera"));
}

FLevelEditorViewportClient* TeskuCapture::FindLevelViewportClient()
{
	if (!GEditor) { return nullptr; }
	const FViewport* Active = GEditor->GetActiveViewport();
	for (FLevelEditorViewportClient* Client : GEditor->GetLevelViewportClients())
	{
		// With an active viewport only its own client matches. With none active, the first client
		// that has a viewport is taken, whatever its projection.
		if (Client && Client->Viewport && (!Active || Client->Viewport == Active)) { return Client; }
	}
	// Reached when the active viewport belongs to no level client, or when no client has a
	// viewport. This pass accepts perspective views only.
	for (FLevelEditorViewportClient* Client : GEditor->GetLevelViewportClients())
	{
		if (Client && Client->Viewport && Client->IsPerspective()) { return Client; }
	}
	return nullptr;
}

// Reads what the viewport shows at present, at its own size, without drawing it again. Selection
// outlines and other editor helpers on screen are therefore in the picture.
TValueOrError<FTeskuCaptureImage, FTeskuError> TeskuCapture::CaptureViewport(int32 LongestSide)
{
	using namespace Tesku::Private::ReferenceCapture;
	FLevelEditorViewportClient* Client = FindLevelViewportClient();
	FViewport* Viewport = Client ? Client->Viewport : nullptr;
	const FIntPoint Size = Viewport ? Viewport->GetSizeXY() : FIntPoint(0, 0);
	if (Size.X <= 0 || Size.Y <= 0)
	{
		return MakeError(NothingToCapture(TEXT("There is no 3D viewport to capture. Open a level viewport, or use mode CAMERA.")));
	}
	TArray<FColor> Pixels;
	if (!Viewport->ReadPixels(Pixels) || Pixels.IsEmpty()) { return MakeError(NothingToCapture(TEXT("The 3D viewport could not be read (no renderer)."))); }
	return EncodePng(Pixels, Size.X, Size.Y, LongestSide, TEXT("viewport"));
}

TValueOrError<FTeskuCaptureImage, FTeskuError> TeskuCapture::CaptureViewportClean(int32 LongestSide)
{
	FLevelEditorViewportClient* Client = FindLevelViewportClient();
	FViewport* Viewport = Client ? Client->Viewport : nullptr;
	// Without a usable viewport there is nothing to switch off, and CaptureViewport returns the
	// fitting error.
	if (!Viewport || Viewport->GetSizeXY().X <= 0) { return CaptureViewport(LongestSide); }
	// Full copies of the user's settings, put back after the capture.
	const FEngineShowFlags KeptFlags = Client->EngineShowFlags;
	const bool bKeptAxes = Client->bDrawAxes;
	// The editor's own helpers stay out of a picture of the scene.
	Client->EngineShowFlags.SetSelectionOutline(false);
	Client->EngineShowFlags.SetBillboardSprites(false);
	Client->EngineShowFlags.SetModeWidgets(false);
	Client->bDrawAxes = false;
	Client->Invalidate();
	// The frame has to be drawn now and finished by the render thread; otherwise the read below
	// could still find the old one with the helpers in it.
	Viewport->Draw();
	FlushRenderingCommands();
	// Held in a local and not returned at once, so that the settings are restored after a failed
	// capture as well.
	TValueOrError<FTeskuCaptureImage, FTeskuError> Result = CaptureViewport(LongestSide);
	Client->EngineShowFlags = KeptFlags;
	Client->bDrawAxes = bKeptAxes;
	// Asks for a new frame, so the helpers come back on screen.
	Client->Invalidate();
	return Result;
}

// Expects exactly Width x Height pixels, row by row. A LongestSide of 0 or less means no limit,
// and a picture is only ever reduced, never enlarged.
TValueOrError<FTeskuCaptureImage, FTeskuError> TeskuCapture::EncodePng(const TArray<FColor>& Pixels, int32 Width, int32 Height, int32 LongestSide,
	const FString& Source)
{
	using namespace Tesku::Private::ReferenceCapture;
	if (Width <= 0 || Height <= 0 || int64(Pixels.Num()) != int64(Width) * Height)
	{
		return MakeError(NothingToCapture(TEXT("Nothing to capture: the view has no pixels.")));
	}
	// A copy, since the caller's pixels are const and the alpha is overwritten below.
	TArray<FColor> Out = Pixels;
	const int64 Longer = FMath::Max(Width, Height);
	// Both sides are scaled by the same ratio. With a limit of 1024, 1920 x 1080 becomes 1024 x
	// 576. A very thin picture keeps at least one pixel: 4000 x 1 limited to 1000 becomes 1000 x
	// 1.
	if (LongestSide > 0 && Longer > LongestSide)
	{
		// Halves round up: 2 x / 2 y + 1/2 in whole numbers.
		const int32 NewWidth = FMath::Max<int32>(1, int32((2 * int64(Width) * LongestSide + Longer) / (2 * Longer)));
		const int32 NewHeight = FMath::Max<int32>(1, int32((2 * int64(Height) * LongestSide + Longer) / (2 * Longer)));
		TArray<FColor> Reduced;
		FImageUtils::ImageResize(Width, Height, Pixels, NewWidth, NewHeight, Reduced, false, true);
		Out = MoveTemp(Reduced);
		Width = NewWidth;
		Height = NewHeight;
	}
	// The alpha read back from a rendered scene does not say how solid a pixel is; left alone, it
	// could make parts of the PNG transparent.
	for (FColor& Pixel : Out) { Pixel.A = 255; }
	IImageWrapperModule* Module = FModuleManager::LoadModulePtr<IImageWrapperModule>(TEXT("ImageWrapper"));
	const TSharedPtr<IImageWrapper> Writer = Module ? Module->CreateImageWrapper(EImageFormat::PNG) : nullptr;
	// FColor lies in memory as blue, green, red, alpha, so the array can be handed over as BGRA
	// without reordering.
	if (!Writer.IsValid() || !Writer->SetRaw(Out.GetData(), int64(Out.Num()) * int64(sizeof(FColor)), Width, Height, ERGBFormat::BGRA, 8))
	{
		return MakeError(FTeskuError::Internal(TEXT("Could not encode the capture as PNG.")));
	}
	FTeskuCaptureImage Image;
	Image.Png = Writer->GetCompressed(0);
	if (Image.Png.IsEmpty()) { return MakeError(FTeskuError::Internal(TEXT("Could not encode the capture as PNG."))); }
	// These are the sides after any reduction, so they match the encoded picture and not the
	// caller's arguments.
	Image.Width = Width;
	Image.Height = Height;
	Image.Source = Source;
	return MakeValue(MoveTemp(Image));
}

UTextureRenderTarget2D* TeskuCapture::NewCaptureTarget(int32 Width, int32 Height, const FLinearColor& ClearColour)
{
	UTextureRenderTarget2D* Target = NewObject<UTextureRenderTarget2D>(GetTransientPackage(), NAME_None, RF_Transient);
	// Format and clear colour are set before InitAutoFormat, which creates the resource from them.
	// The immediate update then clears the target to that colour.
	Target->RenderTargetFormat = RTF_RGBA8_SRGB;
	Target->ClearColor = ClearColour;
	Target->InitAutoFormat(Width, Height);
	Target->UpdateResourceImmediate(true);
	return Target;
}

ASceneCapture2D* TeskuCapture::SpawnCaptureCarrier(UWorld* World, const FVector& Location, const FRotator& Rotation)
{
	if (!World) { return nullptr; }
	FActorSpawnParameters Spawn;
	// Transient, so the carrier cannot be saved with the level if a save should happen while it
	// exists.
	Spawn.ObjectFlags = RF_Transient;
	// A camera position may lie inside other geometry, and the spawn must not be moved or refused
	// because of it.
	Spawn.SpawnCollisionHandlingOverride = ESpawnActorCollisionHandlingMethod::AlwaysSpawn;
	const FTransform Transform(Rotation, Location, FVector::OneVector);
	return Cast<ASceneCapture2D>(World->SpawnActor(ASceneCapture2D::StaticClass(), &Transform, Spawn));
}

TValueOrError<FTeskuCaptureImage, FTeskuError> TeskuCapture::CaptureByMode(const FString& Mode)
{
	// Only CAMERA is singled out; any other mode, SELECTED_MESH included, takes the viewport.
	// Callers have to sort out mesh captures beforehand.
	return Mode.Equals(TEXT("CAMERA"), ESearchCase::IgnoreCase) ? CaptureCamera(ReferenceSide) : CaptureViewport(ReferenceSide);
}

TValueOrError<FTeskuGlbExport, FTeskuError> TeskuTexture::ExportTargetForUpload(const FTeskuMeshTarget& Target, const FString& Name)
{
	UStaticMesh* Mesh = Target.Mesh.Get();
	// The target holds its mesh weakly, so the mesh may have been deleted since the target was
	// resolved.
	if (!Mesh) { return MakeError(FTeskuError::Service(TEXT("The mesh no longer exists."), TEXT("not_found"))); }
	FTeskuGlbExportOptions Options;
	Options.Name = Name.IsEmpty() ? Target.Label() : Name;
	Options.bRetextureLimits = false;
	Options.bAutoUv = false;
	Options.bValidateUvs = true;
	Options.bSingleSlot = false;
	Options.bCentre = true;
	// The component is null when the target names only an asset or its actor has gone; the mesh,
	// checked above, is set in either case.
	return FTeskuGlbExporter::Export({FTeskuGlbPart(Mesh, Target.LiveComponent())}, Options);
}
