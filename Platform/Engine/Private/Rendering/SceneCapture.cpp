// Scene captures and render targets: the capture draws the world with the renderer into the
// target's resource, and the resource is read back as the viewports are.
#include "Components/SceneCaptureComponent2D.h"
#include "Engine/SceneCapture2D.h"
#include "Engine/TextureRenderTarget2D.h"
#include "Engine/World.h"
#include "Rendering/SurfaceRead.h"
#include "Rendering/SceneRendering.h"
#include "Testing/SceneCaptureTesting.h"
#include "TextureResource.h"
#include "UObject/PropertyTable.h"

// Registers the reflected properties of render targets and scene captures, and turns a capture
// component's settings into a picture held by its target. CaptureScene needs a target whose
// resource exists: MakeResource, reached through InitAutoFormat or UpdateResourceImmediate, makes
// it. The capture logs a record, draws the world into a temporary array and hands that to the
// resource's Write; ReadPixels later copies rectangles out of it. One shared FKnobs holds the log
// of captures and the failures a test asks for.
IMPLEMENT_ENUM(ETextureRenderTargetFormat, TEXT("/Script/Engine"),
	{RTF_R8, TEXT("RTF_R8")},
	{RTF_RG8, TEXT("RTF_RG8")},
	{RTF_RGBA8, TEXT("RTF_RGBA8")},
	{RTF_RGBA8_SRGB, TEXT("RTF_RGBA8_SRGB")},
	{RTF_R16f, TEXT("RTF_R16f")},
	{RTF_RG16f, TEXT("RTF_RG16f")},
	{RTF_RGBA16f, TEXT("RTF_RGBA16f")},
	{RTF_R32f, TEXT("RTF_R32f")},
	{RTF_RG32f, TEXT("RTF_RG32f")},
	{RTF_RGBA32f, TEXT("RTF_RGBA32f")},
	{RTF_RGB10A2, TEXT("RTF_RGB10A2")},
	{RTF_MAX, TEXT("RTF_MAX")})

IMPLEMENT_ENUM(ESceneCaptureSource, TEXT("/Script/Engine"),
	{SCS_SceneColorHDR, TEXT("SCS_SceneColorHDR")},
	{SCS_SceneColorHDRNoAlpha, TEXT("SCS_SceneColorHDRNoAlpha")},
	{SCS_FinalColorLDR, TEXT("SCS_FinalColorLDR")},
	{SCS_SceneColorSceneDepth, TEXT("SCS_SceneColorSceneDepth")},
	{SCS_SceneDepth, TEXT("SCS_SceneDepth")},
	{SCS_DeviceDepth, TEXT("SCS_DeviceDepth")},
	{SCS_Normal, TEXT("SCS_Normal")},
	{SCS_BaseColor, TEXT("SCS_BaseColor")},
	{SCS_FinalColorHDR, TEXT("SCS_FinalColorHDR")},
	{SCS_FinalToneCurveHDR, TEXT("SCS_FinalToneCurveHDR")},
	{SCS_MAX, TEXT("SCS_MAX")})

IMPLEMENT_CLASS(UTextureRenderTarget2D,
	Class.Property(TEXT("SizeX"), &ThisClass::SizeX, CPF_Edit);
	Class.Property(TEXT("SizeY"), &ThisClass::SizeY, CPF_Edit);
	Class.Property(TEXT("RenderTargetFormat"), &ThisClass::RenderTargetFormat, CPF_Edit);
	Class.Property(TEXT("ClearColor"), &ThisClass::ClearColor, CPF_Edit);
	Class.Property(TEXT("bAutoGenerateMips"), &ThisClass::bAutoGenerateMips, CPF_Edit);
)

IMPLEMENT_CLASS(USceneCaptureComponent,
	Class.Property(TEXT("bCaptureEveryFrame"), &ThisClass::bCaptureEveryFrame, CPF_Edit);
	Class.Property(TEXT("bCaptureOnMovement"), &ThisClass::bCaptureOnMovement, CPF_Edit);
	Class.Property(TEXT("CaptureSource"), &ThisClass::CaptureSource, CPF_Edit);
)

IMPLEMENT_CLASS(USceneCaptureComponent2D,
	Class.Property(TEXT("FOVAngle"), &ThisClass::FOVAngle, CPF_Edit);
	Class.Property(TEXT("ProjectionType"), &ThisClass::ProjectionType, CPF_Edit);
	Class.Property(TEXT("OrthoWidth"), &ThisClass::OrthoWidth, CPF_Edit);
	Class.Property(TEXT("TextureTarget"), &ThisClass::TextureTarget, CPF_Edit);
)

IMPLEMENT_CLASS(ASceneCapture)

IMPLEMENT_CLASS(ASceneCapture2D,
	Class.Property(TEXT("CaptureComponent2D"), &ThisClass::CaptureComponent2D);
)

namespace Tesku::Private::SceneCapture
{
	struct FKnobs
	{
		// Grows by one for each CaptureScene that gets past its first checks, and is emptied by
		// FSceneCaptureTesting::Reset.
		TArray<FSceneCaptureRecord> Captures;
		// Looked at when a resource is made, so switching it off leaves existing resources in
		// place.
		bool bResourcesAvailable = true;
		// Counts down by one for each read it makes fail.
		int32 FailingReads = 0;
		// Positive cuts that many pixels off the end of a read; negative appends zeroed ones.
		int32 PixelCountError = 0;
	};

	// The instance is made on first use and returned by reference, so the captures and the testing
	// functions change the same state.
	FKnobs& Knobs()
	{
		static FKnobs Instance;
		return Instance;
	}
}

// Render targets

FTextureRenderTargetResource::FTextureRenderTargetResource(FIntPoint InSize) : Size(InSize)
{
	// Every pixel starts as zero, alpha included, until Clear or Write replaces it.
	Pixels.SetNumZeroed(Size.X * Size.Y);
}

bool FTextureRenderTargetResource::ReadPixels(TArray<FColor>& OutImageData, FReadSurfaceDataFlags, FIntRect InRect)
{
	using namespace Tesku::Private::SceneCapture;
	// Emptied before the checks, so a refused read leaves no pixels of an earlier one behind.
	OutImageData.Reset();
	if (!UE::Engine::Rendering::CanRenderNow()) { return false; }
	// Tested after CanRenderNow: a read refused because nothing can be drawn does not use up a
	// requested failure.
	if (Knobs().FailingReads > 0)
	{
		--Knobs().FailingReads;
		return false;
	}
	return Tesku::Private::SurfaceRead::CopyRect(Pixels, Size, InRect, Knobs().PixelCountError, OutImageData);
}

void FTextureRenderTargetResource::Clear(const FColor& Color)
{
	for (FColor& Pixel : Pixels) { Pixel = Color; }
}

void FTextureRenderTargetResource::Write(TArray<FColor>&& InPixels)
{
	// A picture of the wrong size is dropped and the old one kept, because CopyRect refuses an
	// array that does not match Size. A 4 by 2 target takes exactly 8 pixels. The 64-bit product
	// cannot overflow.
	if ((int64)InPixels.Num() == (int64)Size.X * Size.Y) { Pixels = MoveTemp(InPixels); }
}

UTextureRenderTarget2D::UTextureRenderTarget2D() = default;

UTextureRenderTarget2D::UTextureRenderTarget2D(const FObjectInitializer& ObjectInitializer) : UTexture(ObjectInitializer) {}

UTextureRenderTarget2D::~UTextureRenderTarget2D() = default;

void UTextureRenderTarget2D::InitAutoFormat(uint32 InSizeX, uint32 InSizeY)
{
	// Limited before the cast, since a larger value would turn negative: 3000000000 becomes
	// 2147483647, which MakeResource then checks against MaxSize.
	SizeX = (int32)FMath::Min<uint32>(InSizeX, (uint32)MAX_int32);
	SizeY = (int32)FMath::Min<uint32>(InSizeY, (uint32)MAX_int32);
	// ClearColor is not applied here; the new pixels stay zeroed until an update with clearing or
	// a capture.
	MakeResource(false);
}

void UTextureRenderTarget2D::UpdateResourceImmediate(bool bClearRenderTarget)
{
	MakeResource(bClearRenderTarget);
}

void UTextureRenderTarget2D::MakeResource(bool bClear)
{
	// The old resource goes first, so a pointer to it is dead after this call, and a refused size
	// leaves the target with no resource at all.
	Resource.Reset();
	const bool bSizeOk = SizeX > 0 && SizeY > 0 && SizeX <= MaxSize && SizeY <= MaxSize;
	if (!bSizeOk || !Tesku::Private::SceneCapture::Knobs().bResourcesAvailable) { return; }
	Resource = MakeUnique<FTextureRenderTargetResource>(FIntPoint(SizeX, SizeY));
	// Pixels are stored as FColor whatever the format; the format only decides here whether the
	// linear clear colour is converted with the sRGB curve.
	if (bClear) { Resource->Clear(ClearColor.ToFColor(RenderTargetFormat == RTF_RGBA8_SRGB)); }
}

// Captures

void USceneCaptureComponent2D::CaptureScene()
{
	using namespace Tesku::Private::SceneCapture;
	FTextureRenderTargetResource* Resource = TextureTarget ? TextureTarget->GameThread_GetRenderTargetResource() : nullptr;
	// Leaves before the record is made, so a capture without a target resource or a running
	// renderer does not appear in the log.
	if (!Resource || !UE::Engine::Rendering::CanRenderNow()) { return; }
	const FTransform View = GetComponentTransform();
	FSceneCaptureRecord Record;
	Record.World = GetWorld();
	Record.Location = View.GetLocation();
	Record.Rotation = View.Rotator();
	Record.FOVAngle = FOVAngle;
	Record.Size = Resource->GetSizeXY();
	Record.CaptureSource = CaptureSource;
	Record.bCaptureEveryFrame = bCaptureEveryFrame;
	Record.bCaptureOnMovement = bCaptureOnMovement;
	Record.PrimitiveRenderMode = PrimitiveRenderMode;
	// Copied in every render mode, so the log shows the list even when the drawing below ignores
	// it.
	for (const AActor* Actor : ShowOnlyActors) { Record.ShowOnlyActors.Add(Actor); }
	// Logged before drawing, so a capture whose RenderWorld fails is still recorded. Record is
	// copied, as it is read again below.
	Knobs().Captures.Add(Record);

	FSceneRenderParams Params;
	Params.Location = Record.Location;
	Params.Rotation = Record.Rotation;
	Params.FOVDegrees = FOVAngle;
	Params.bPerspective = ProjectionType == ECameraProjectionMode::Perspective;
	Params.OrthoWidth = OrthoWidth;
	// A capture sees the level as the game shows it.
	Params.bEditorView = false;
	// The scene colour sources ask for linear output, and the base colour and normal sources for a
	// buffer view; a source without a case keeps the settings Params starts with.
	switch (CaptureSource)
	{
	case SCS_SceneColorHDR:
	case SCS_SceneColorHDRNoAlpha: Params.bLinearOutput = true; break;
	case SCS_BaseColor:
		Params.ViewMode = VMI_VisualizeBuffer;
		Params.BufferVisualization = FName(TEXT("BaseColor"));
		break;
	case SCS_Normal:
		Params.ViewMode = VMI_VisualizeBuffer;
		Params.BufferVisualization = FName(TEXT("WorldNormal"));
		break;
	default: break;
	}
	if (PrimitiveRenderMode == ESceneCapturePrimitiveRenderMode::PRM_UseShowOnlyList)
	{
		// An empty list draws nothing but the background, as the engine's does.
		Params.bShowOnlyList = true;
		Params.ShowOnlyActors = Record.ShowOnlyActors;
	}
	TArray<FColor> Pixels;
	// On failure the target keeps the picture it had.
	if (!UE::Engine::Rendering::RenderWorld(Record.World, Params, Record.Size, Pixels)) { return; }
	Resource->Write(MoveTemp(Pixels));
}

ASceneCapture::ASceneCapture(const FObjectInitializer& ObjectInitializer) : AActor(ObjectInitializer)
{
	// The base constructor runs before that of ASceneCapture2D, which relies on this root to
	// attach its component.
	RootComponent = CreateDefaultSubobject<USceneComponent>(TEXT("SceneComponent"));
}

ASceneCapture2D::ASceneCapture2D(const FObjectInitializer& ObjectInitializer) : ASceneCapture(ObjectInitializer)
{
	CaptureComponent2D = CreateDefaultSubobject<USceneCaptureComponent2D>(TEXT("NewSceneCaptureComponent2D"));
	CaptureComponent2D->SetupAttachment(RootComponent);
}

// Test knobs

TArray<FSceneCaptureRecord> FSceneCaptureTesting::GetCaptures()
{
	// Returned by value: captures made later do not change the list a caller holds.
	return Tesku::Private::SceneCapture::Knobs().Captures;
}

void FSceneCaptureTesting::SetResourcesAvailable(bool bAvailable)
{
	Tesku::Private::SceneCapture::Knobs().bResourcesAvailable = bAvailable;
}

bool FSceneCaptureTesting::AreResourcesAvailable()
{
	return Tesku::Private::SceneCapture::Knobs().bResourcesAvailable;
}

void FSceneCaptureTesting::FailNextReads(int32 Count)
{
	// A negative count becomes 0, meaning no forced failures.
	Tesku::Private::SceneCapture::Knobs().FailingReads = FMath::Max(Count, 0);
}

void FSceneCaptureTesting::SetPixelCountError(int32 MissingPixels)
{
	Tesku::Private::SceneCapture::Knobs().PixelCountError = MissingPixels;
}

void FSceneCaptureTesting::Reset()
{
	// Assigning a fresh FKnobs clears the log and every requested failure together, so a field
	// added there is reset too.
	Tesku::Private::SceneCapture::Knobs() = Tesku::Private::SceneCapture::FKnobs();
}
