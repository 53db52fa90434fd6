/*
 * Draws an actor in one of two looks chosen by IsDownload: a solid box with a description for a
 * blockout, or an outline with name, status, progress bar and picture for an asset on its way. The
 * setters store state and UpdateVisuals derives the components' places, colours and text from it,
 * so state written straight to a field shows only after the next UpdateVisuals. OnConstruction,
 * PostLoad and PostEditChangeProperty end in that same call. SetBlockout hides the actor this one
 * stands in for, and Destroyed shows it again.
 */
#include "Place/TeskuPlaceholder.h"

#include "Components/BillboardComponent.h"
#include "Components/BoxComponent.h"
#include "Components/SceneComponent.h"
#include "Components/StaticMeshComponent.h"
#include "Components/TextRenderComponent.h"
#include "Engine/StaticMesh.h"
#include "Engine/Texture2D.h"
#include "Materials/MaterialInstanceDynamic.h"
#include "Materials/MaterialInterface.h"
#include "Place/TeskuBlockouts.h"
#include "Place/TeskuPlaceDropList.h"
#include "UObject/ConstructorHelpers.h"
#include "UObject/PropertyTable.h"
#include "UObject/UnrealType.h"

#define LOCTEXT_NAMESPACE "TeskuPlaceholder"

// The header declares these members as plain C++ fields, and the rows here register them with the
// class. Fields without a row, such as Progress, StatusText, bHasBlockout and bSizeKnown, are not
// registered, which is why PostLoad sets bSizeKnown itself. The header names this struct a friend
// so that it can take pointers to the private members.
struct FTeskuPlaceholderTable
{
	static void Fill(UE::CoreUObject::TClassBuilder<ATeskuPlaceholder>& Class)
	{
		Class.Meta(TEXT("DisplayName"), TEXT("Tesku Placeholder"));
		Class.Meta(TEXT("HideCategories"),
			TEXT("Rendering Physics Collision Input LOD Cooking HLOD Replication Networking Actor WorldPartition DataLayers Activation Tags"));
		Class.Meta(TEXT("ToolTip"), TEXT("A box that stands for a Tesku asset. Two uses: while a library asset is downloaded and imported it shows ")
									TEXT("the asset's name, size, picture and progress where the asset will stand; as a blockout it holds the place ")
									TEXT("of an asset nobody has chosen yet, described in Details > Tesku."));
		// CPF_EditConst shows the value in Details but keeps it read-only; Description and Size
		// lack the flag and can be edited.
		Class.Property(TEXT("AssetId"), &ATeskuPlaceholder::AssetId, CPF_Edit | CPF_EditConst)
			.Meta(TEXT("Category"), TEXT("Tesku"))
			.Meta(TEXT("ToolTip"), TEXT("The Tesku asset it stands for; empty for a blockout, and until a drop gives it one."));
		Class.Property(TEXT("AssetName"), &ATeskuPlaceholder::AssetName, CPF_Edit | CPF_EditConst).Meta(TEXT("Category"), TEXT("Tesku"));
		Class.Property(TEXT("Description"), &ATeskuPlaceholder::Description, CPF_Edit)
			.Meta(TEXT("Category"), TEXT("Tesku"))
			.Meta(TEXT("MultiLine"), TEXT("true"))
			.Meta(TEXT("ToolTip"),
				TEXT("A blockout: what it stands for (\"a rustic oak dining table for six\"). Replace with Tesku assets searches by it."));
		Class.Property(TEXT("Size"), &ATeskuPlaceholder::Size, CPF_Edit)
			.Meta(TEXT("Category"), TEXT("Tesku"))
			.Meta(TEXT("DisplayName"), TEXT("Size (cm)"))
			.Meta(TEXT("ClampMin"), TEXT("1.0"))
			.Meta(TEXT("AllowPrivateAccess"), TEXT("true"))
			.Meta(TEXT("ToolTip"), TEXT("Its box, cm (width, depth, height). Saved for a blockout."));
		Class.Property(TEXT("Root"), &ATeskuPlaceholder::Root);
		Class.Property(TEXT("Box"), &ATeskuPlaceholder::Box);
		Class.Property(TEXT("Label"), &ATeskuPlaceholder::Label);
		Class.Property(TEXT("Picture"), &ATeskuPlaceholder::Picture);
		Class.Property(TEXT("Outline"), &ATeskuPlaceholder::Outline).Meta(TEXT("ToolTip"), TEXT("The download's outline: lines only, so the level shows through."));
		Class.Property(TEXT("BarTrack"), &ATeskuPlaceholder::BarTrack)
			.Meta(TEXT("ToolTip"), TEXT("The progress bar under the name: a track and its fill, with the Tesku icon at its left."));
		Class.Property(TEXT("BarFill"), &ATeskuPlaceholder::BarFill);
		Class.Property(TEXT("Badge"), &ATeskuPlaceholder::Badge);
		// The three dynamic materials are transient: they are not saved, and UpdateVisuals creates
		// them again when it finds them null.
		Class.Property(TEXT("BoxMaterial"), &ATeskuPlaceholder::BoxMaterial, CPF_Transient);
		Class.Property(TEXT("TrackMaterial"), &ATeskuPlaceholder::TrackMaterial, CPF_Transient);
		Class.Property(TEXT("FillMaterial"), &ATeskuPlaceholder::FillMaterial, CPF_Transient);
	}
};

IMPLEMENT_CLASS(ATeskuPlaceholder,
	FTeskuPlaceholderTable::Fill(Class);
)

const FLinearColor ATeskuPlaceholder::DownloadColour(0.10f, 0.45f, 0.95f, 1.0f);
const FLinearColor ATeskuPlaceholder::BlockoutColour(0.45f, 0.47f, 0.52f, 1.0f);
const FLinearColor ATeskuPlaceholder::FailedColour(0.85f, 0.12f, 0.10f, 1.0f);
const FLinearColor ATeskuPlaceholder::TrackColour(0.05f, 0.05f, 0.06f, 1.0f);
const FColor ATeskuPlaceholder::FailedWriting(255, 120, 110, 255);

namespace Tesku::Private::Placeholder
{
	const TCHAR* const CubePath = TEXT("/Engine/BasicShapes/Cube.Cube");
	const TCHAR* const MaterialPath = TEXT("/Engine/BasicShapes/BasicShapeMaterial.BasicShapeMaterial");
	const FName ColourParameter(TEXT("Color"));
	constexpr double HalfPicture = 22.5;
	// Measured to the picture's centre: 24.5 less the half picture of 22.5 leaves 2 cm between the
	// writing and the picture's lower edge. HalfPicture must stay half of PictureWidth (45).
	constexpr double PictureAboveLines = 24.5;
	constexpr double DefaultTextureWidth = 128.0;

	/** The cube and its material; looked up again once the engine's content they came from is gone. */
	struct FShapes
	{
		TWeakObjectPtr<UStaticMesh> Cube;
		TWeakObjectPtr<UMaterialInterface> Material;
	};

	// Must be reached from a constructor, because FObjectFinder may only be used there; MakeCube,
	// its caller here, runs in the actor's constructor. The weak pointers do not keep the assets
	// loaded, so if either has gone both are looked up again.
	const FShapes& Shapes()
	{
		static FShapes Found;
		if (!Found.Cube.IsValid() || !Found.Material.IsValid())
		{
			const ConstructorHelpers::FObjectFinder<UStaticMesh> Cube(CubePath);
			const ConstructorHelpers::FObjectFinder<UMaterialInterface> Material(MaterialPath);
			Found.Cube = Cube.Object;
			Found.Material = Material.Object;
		}
		return Found;
	}

	// Creates a default subobject, so it too works only during the actor's construction. If the
	// engine's cube or material was not found, the component is still made, just without it, and
	// callers need no null check.
	UStaticMeshComponent* MakeCube(ATeskuPlaceholder& Owner, const TCHAR* Name, USceneComponent* Parent)
	{
		UStaticMeshComponent* Component = Owner.CreateDefaultSubobject<UStaticMeshComponent>(Name);
		Component->SetupAttachment(Parent);
		const FShapes& Found = Shapes();
		if (UStaticMesh* Cube = Found.Cube.Get()) { Component->SetStaticMesh(Cube); }
		if (UMaterialInterface* Material = Found.Material.Get()) { Component->SetMaterial(0, Material); }
		Component->SetCollisionEnabled(ECollisionEnabled::NoCollision);
		Component->CastShadow = false;
		return Component;
	}

	// Width in texels, used as a divisor for billboard scales. At least 1, so a sprite that
	// reports no size yet cannot cause a division by zero; without a sprite 128 is assumed.
	double TextureWidth(const UBillboardComponent* Billboard)
	{
		return Billboard->Sprite ? FMath::Max(Billboard->Sprite->GetSizeX(), 1) : DefaultTextureWidth;
	}
}

ATeskuPlaceholder::ATeskuPlaceholder(const FObjectInitializer& ObjectInitializer) : AActor(ObjectInitializer)
{
	using namespace Tesku::Private::Placeholder;
	bCanBeDamaged = false;

	Root = CreateDefaultSubobject<USceneComponent>(TEXT("Root"));
	RootComponent = Root;

	Box = MakeCube(*this, TEXT("Box"), Root);

	Label = CreateDefaultSubobject<UTextRenderComponent>(TEXT("Label"));
	Label->SetupAttachment(Root);
	Label->SetCollisionEnabled(ECollisionEnabled::NoCollision);
	Label->SetHorizontalAlignment(EHTA_Center);
	// The writing grows upwards from the component's origin.
	Label->SetVerticalAlignment(EVRTA_TextBottom);
	Label->SetWorldSize(LabelWorldSize);
	Label->SetTextRenderColor(FColor::White);

	Picture = CreateDefaultSubobject<UBillboardComponent>(TEXT("Picture"));
	Picture->SetupAttachment(Root);
	Picture->SetHiddenInGame(true);
	Picture->SetVisibility(false);

	Outline = CreateDefaultSubobject<UBoxComponent>(TEXT("Outline"));
	Outline->SetupAttachment(Root);
	Outline->SetCollisionEnabled(ECollisionEnabled::NoCollision);
	Outline->SetHiddenInGame(true);
	Outline->LineThickness = OutlineThickness;
	Outline->SetVisibility(false);

	// The bar turns with the writing; its tag keeps it out of the measured bounds.
	BarTrack = MakeCube(*this, TEXT("BarTrack"), Label);
	BarFill = MakeCube(*this, TEXT("BarFill"), Label);
	for (UStaticMeshComponent* Bar : {BarTrack, BarFill})
	{
		Bar->SetVisibility(false);
		Bar->ComponentTags.Add(NotBoundsTag());
	}

	Badge = CreateDefaultSubobject<UBillboardComponent>(TEXT("Badge"));
	Badge->SetupAttachment(Label);
	Badge->SetHiddenInGame(true);
	Badge->SetVisibility(false);

	// Lays out the defaults. The class default object has no world, so its dynamic materials are
	// not created here.
	UpdateVisuals();
}

// An unset size falls back to a 50 cm cube and leaves bSizeKnown false, which adds the "not known
// yet" line to the writing.
void ATeskuPlaceholder::SetAsset(const FString& Name, const TOptional<FVector>& InSize)
{
	AssetName = Name;
	bSizeKnown = InSize.IsSet();
	Size = InSize.Get(FVector(50.0, 50.0, 50.0));
	UpdateVisuals();
}

void ATeskuPlaceholder::SetStatus(const FText& Status, bool bInFailed, const TOptional<float>& InProgress)
{
	TOptional<float> Clamped;
	// Clamped before the comparison, so a report of 1.7 after a stored 1.0 counts as unchanged and
	// costs no redraw.
	if (InProgress.IsSet()) { Clamped = FMath::Clamp(InProgress.GetValue(), 0.0f, 1.0f); }
	if (Status.EqualTo(StatusText) && bInFailed == bFailed && Clamped == Progress) { return; }
	StatusText = Status;
	bFailed = bInFailed;
	// A failure drops the progress, and with it the bar, since UpdateVisuals shows the bar only
	// while Progress is set.
	Progress = bInFailed ? TOptional<float>() : Clamped;
	UpdateVisuals();
}

void ATeskuPlaceholder::SetPicture(UTexture2D* Texture)
{
	if (!Picture) { return; }
	Picture->SetSprite(Texture);
	Picture->SetVisibility(Texture != nullptr);
	// The picture's scale depends on the texture's width, so a new sprite needs a new layout.
	UpdateVisuals();
}

void ATeskuPlaceholder::SetBadge(UTexture2D* Texture)
{
	if (!Badge) { return; }
	Badge->SetSprite(Texture);
	UpdateVisuals();
}

// The yaw is taken from the label's own position: a point straight along +Y gives 90 degrees, and
// pitch and roll stay 0 so the writing remains upright. The bar and badge are attached to the
// label and turn with it. UpdateVisuals moves the label but leaves its rotation alone, so the
// facing outlasts a redraw.
void ATeskuPlaceholder::FaceCamera(const FVector& Point)
{
	if (!Label) { return; }
	const FVector Direction = Point - Label->GetComponentLocation();
	Label->SetWorldRotation(FRotator(0.0, Direction.Rotation().Yaw, 0.0));
}

// bHasBlockout stays true even if the blockout is deleted later, because HiddenBlockout is only a
// weak pointer. PlaceAtPlaceholder picks its path by the flag, not by the pointer.
void ATeskuPlaceholder::SetBlockout(AActor* Blockout, bool bFit)
{
	HiddenBlockout = Blockout;
	bHasBlockout = true;
	bFitToBlockout = bFit;
	if (Blockout && IsValid(Blockout) && !Blockout->IsPendingKillPending()) { Blockout->SetIsTemporarilyHiddenInEditor(true); }
}

// One sign is enough: an asset id, a blockout being replaced, a drag, or a status text. All four
// must be absent before the actor counts as a blockout itself.
bool ATeskuPlaceholder::IsDownload() const
{
	return !AssetId.IsEmpty() || bHasBlockout || bFromDrop || !StatusText.IsEmpty();
}

// Must agree with the lines UpdateVisuals adds for a download, since the picture's height is
// worked out from it. A name, a status and an unknown size make 3 lines, or 29.7 cm at 9.9 cm
// each.
int32 ATeskuPlaceholder::LineCount() const
{
	int32 Lines = 1;
	if (!StatusText.IsEmpty()) { ++Lines; }
	if (!bSizeKnown && !bFailed) { ++Lines; }
	return Lines;
}

double ATeskuPlaceholder::PictureGap() const
{
	using namespace Tesku::Private::Placeholder;
	if (!Picture || !Label) { return 0.0; }
	return Picture->GetRelativeLocation().Z - HalfPicture - (Label->GetRelativeLocation().Z + LineCount() * LineHeight);
}

// Can be called at any time and repeatedly: it recomputes the layout from the stored state instead
// of adjusting the last one. Without a box or label it returns before counting a redraw.
void ATeskuPlaceholder::UpdateVisuals()
{
	using namespace Tesku::Private::Placeholder;
	if (!Box || !Label) { return; }
	++RedrawCount;
	const bool bBlockout = !IsDownload();
	const bool bInWorld = GetWorld() != nullptr;

	// The engine's cube is 100 cm wide and centred on its origin. A 50 cm size gives scale 0.5,
	// and raising it by 25 cm rests its underside on the actor's origin.
	Box->SetRelativeScale3D(Size / 100.0);
	Box->SetRelativeLocation(FVector(0.0, 0.0, Size.Z / 2.0));
	// Created once and then only recoloured; making an instance on each redraw would pile up
	// materials.
	if (!BoxMaterial && bInWorld && Box->GetMaterial(0)) { BoxMaterial = Box->CreateDynamicMaterialInstance(0); }
	const FLinearColor Colour = bFailed ? FailedColour : (bBlockout ? BlockoutColour : DownloadColour);
	if (BoxMaterial) { BoxMaterial->SetVectorParameterValue(ColourParameter, Colour); }
	Box->SetVisibility(bBlockout);

	if (Outline)
	{
		// The extent is a half size, so 50 cm becomes 25, whereas the cube above takes a scale.
		Outline->SetBoxExtent(Size / 2.0, false);
		Outline->SetRelativeLocation(FVector(0.0, 0.0, Size.Z / 2.0));
		Outline->ShapeColor = Colour.ToFColor(true);
		Outline->SetVisibility(!bBlockout);
	}

	const bool bShowBar = Progress.IsSet() && !bBlockout;
	if (BarTrack && BarFill)
	{
		// Both bar materials are made together, so testing the track's alone is enough.
		if (!TrackMaterial && bInWorld && BarTrack->GetMaterial(0))
		{
			TrackMaterial = BarTrack->CreateDynamicMaterialInstance(0);
			FillMaterial = BarFill->CreateDynamicMaterialInstance(0);
		}
		if (TrackMaterial && FillMaterial)
		{
			TrackMaterial->SetVectorParameterValue(ColourParameter, TrackColour);
			FillMaterial->SetVectorParameterValue(ColourParameter, DownloadColour);
		}
		const double Fraction = Progress.Get(0.0f);
		// Scale 0.4 of the 100 cm cube is the 40 cm of TrackLength; the two must change together.
		// At X -0.2 the track's front face lies at 0, and the fill's at 0.3, so the fill is drawn
		// in front.
		BarTrack->SetRelativeScale3D(FVector(0.004, 0.4, 0.025));
		BarTrack->SetRelativeLocation(FVector(-0.2, 0.0, -3.0));
		// The fill starts at the badge's end of the track and grows towards -Y.
		BarFill->SetRelativeScale3D(FVector(0.006, FMath::Max(TrackLength * Fraction, 0.01) / 100.0, 0.025));
		// At 0.25 the fill is 10 cm long and centred at Y 15, so it covers 20 down to 10; at 1 it
		// is 40 cm long and centred at 0. The 0.01 minimum above keeps its scale from becoming
		// zero.
		BarFill->SetRelativeLocation(FVector(0.0, TrackLength / 2.0 - TrackLength / 2.0 * Fraction, -3.0));
		BarTrack->SetVisibility(bShowBar);
		BarFill->SetVisibility(bShowBar && Fraction > 0.0);
	}

	if (Badge)
	{
		Badge->SetRelativeScale3D(FVector(BadgeWidth / TextureWidth(Badge)));
		// The track ends at Y 20, so 24 puts the badge's centre just past the end where the fill
		// begins.
		Badge->SetRelativeLocation(FVector(0.0, 24.0, -3.0));
		Badge->SetVisibility(bShowBar && Badge->Sprite != nullptr);
	}

	TArray<FString> Lines;
	if (bBlockout)
	{
		if (Description.IsEmpty())
		{
			Lines.Add(LOCTEXT("NoDescription", "Tesku blockout: say what it is in Details > Tesku > Description").ToString());
		}
		else
		{
			// Up to 60 characters are shown whole; with 61 the first 60 are kept and dots are
			// added. Description itself is not changed.
			Lines.Add(Description.Len() > MaxShownDescription ? Description.Left(MaxShownDescription) + TEXT("...") : Description);
		}
		Lines.Add(LOCTEXT("BlockoutHow", "Right-click > Replace with Tesku assets").ToString());
	}
	else
	{
		Lines.Add(AssetName.IsEmpty() ? FString(TEXT("Tesku asset")) : AssetName);
		if (!StatusText.IsEmpty()) { Lines.Add(StatusText.ToString()); }
		if (!bSizeKnown && !bFailed) { Lines.Add(LOCTEXT("SizeUnknown", "(its size is not known yet)").ToString()); }
	}
	Label->SetText(FText::FromString(FString::Join(Lines, TEXT("\n"))));
	Label->SetTextRenderColor(bFailed ? FailedWriting : FColor::White);
	// The bar hangs 3 cm below the label's origin and is 2.5 cm high. Raised by 10 it clears the
	// box's top by 5.75 cm; at 4 its lower edge would sink 0.25 cm into the box.
	const double LabelHeight = Size.Z + (bShowBar ? 10.0 : 4.0);
	Label->SetRelativeLocation(FVector(0.0, 0.0, LabelHeight));

	if (Picture)
	{
		Picture->SetRelativeLocation(FVector(0.0, 0.0, LabelHeight + LineCount() * LineHeight + PictureAboveLines));
		// Scales by texture width so that pictures of different resolutions come out alike: 45 /
		// 128 is about 0.35, and 45 / 512 about 0.09.
		Picture->SetRelativeScale3D(FVector(PictureWidth / TextureWidth(Picture)));
	}
}

void ATeskuPlaceholder::PostActorCreated()
{
	Super::PostActorCreated();
	// Spawned from a tile drag: it shows the first dragged asset until the drop hands it over.
	const TArray<FTeskuDropAsset>& Dragged = PendingPlaceDrops().Dragged;
	if (Dragged.IsEmpty()) { return; }
	// Set before the redraw, because AssetId is still empty here and the actor would otherwise be
	// drawn as a blockout.
	bFromDrop = true;
	AssetName = Dragged[0].DisplayName;
	UpdateVisuals();
}

void ATeskuPlaceholder::OnConstruction(const FTransform& Transform)
{
	Super::OnConstruction(Transform);
	// Now in a world: the colours can be applied.
	UpdateVisuals();
}

void ATeskuPlaceholder::PostLoad()
{
	Super::PostLoad();
	// Only blockouts are saved with a level, and their size is what was chosen.
	bSizeKnown = true;
	UpdateVisuals();
}

void ATeskuPlaceholder::PostEditChangeProperty(FPropertyChangedEvent& PropertyChangedEvent)
{
	Super::PostEditChangeProperty(PropertyChangedEvent);
	// Keeps each side at 1 cm or more, so a typed 0 or negative size cannot flatten the box or
	// turn it inside out.
	Size = Size.ComponentMax(FVector(1.0));
	if (AssetId.IsEmpty()) { bSizeKnown = true; }
	UpdateVisuals();
}

// Also reached through DiscardPlaceholder. A blockout that was already destroyed by its
// replacement is skipped, and one that survived becomes visible again.
void ATeskuPlaceholder::Destroyed()
{
	// A waiting placeholder deleted by the user brings its blockout back.
	if (AActor* Blockout = HiddenBlockout.Get(); Blockout && IsValid(Blockout) && !Blockout->IsPendingKillPending())
	{
		Blockout->SetIsTemporarilyHiddenInEditor(false);
	}
	HiddenBlockout.Reset();
	Super::Destroyed();
}

// Clearing the asset id is not enough for the blockout look if bFromDrop, bHasBlockout or a status
// text is set, as these are left alone and IsDownload still answers true. SetSize only stores the
// value, so the redraw comes last.
void FTeskuBlockouts::MakeBlockoutPlaceholder(ATeskuPlaceholder* Placeholder, const FString& Description, const FVector& Size)
{
	if (!Placeholder) { return; }
	Placeholder->AssetId.Reset();
	Placeholder->AssetName.Reset();
	Placeholder->Description = Description.TrimStartAndEnd();
	Placeholder->SetSize(Size.ComponentMax(FVector(1.0)));
	Placeholder->bSizeKnown = true;
	Placeholder->UpdateVisuals();
}

#undef LOCTEXT_NAMESPACE
