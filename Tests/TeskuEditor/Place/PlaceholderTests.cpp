// The placeholder actor: how a blockout and a download placeholder look in every state (box,
// outline, bar, badge, writing and picture), its status and size rules, the blockout it hides,
// and the engine's moments (details edit, load, destroy).
#include "PlaceTestSupport.h"

#include "Commands/TeskuCommandHelpers.h"
#include "Components/BillboardComponent.h"
#include "Components/BoxComponent.h"
#include "Components/StaticMeshComponent.h"
#include "Components/TextRenderComponent.h"
#include "Engine/StaticMeshActor.h"
#include "Engine/Texture2D.h"
#include "Materials/MaterialInstanceDynamic.h"
#include "Place/TeskuBlockouts.h"
#include "Place/TeskuPlaceholder.h"
#include "TeskuTestHelpers.h"
#include "Testing/ObjectTesting.h"

namespace
{
	// These repeat the label's wording in full, because the tests compare whole label texts, line
	// breaks included; a change of wording in the placeholder has to be made here too.
	const char* const NoDescription = "Tesku blockout: say what it is in Details > Tesku > Description";
	const char* const BlockoutHow = "Right-click > Replace with Tesku assets";
	const char* const SizeUnknown = "(its size is not known yet)";

	FLinearColor BoxColour(const ATeskuPlaceholder* Placeholder)
	{
		// Without a material the result stays transparent, so a colour check fails on its
		// comparison instead of crashing on a null pointer.
		FLinearColor Colour = FLinearColor::Transparent;
		if (const UMaterialInstanceDynamic* Material = Placeholder->GetBoxMaterial())
		{
			Material->GetVectorParameterValue(FHashedMaterialParameterInfo(FName(TEXT("Color"))), Colour);
		}
		return Colour;
	}
}

// An empty subclass gives these tests their own suite name, while set-up, tear-down and helpers
// come from FPlaceTest unchanged.
class FPlaceholderTest : public FPlaceTest
{
};

TEST_F(FPlaceholderTest, ANewPlaceholderIsAGreyFiftyCentimetreBlockoutWithItsTwoLines)
{
	ATeskuPlaceholder* Placeholder = SpawnPlaceholder();
	EXPECT_FALSE(Placeholder->IsDownload());
	EXPECT_TRUE(Placeholder->GetBox()->IsVisible());
	EXPECT_FALSE(Placeholder->GetOutline()->IsVisible());
	EXPECT_FALSE(Placeholder->GetBarTrack()->IsVisible());
	EXPECT_FALSE(Placeholder->GetBarFill()->IsVisible());
	EXPECT_FALSE(Placeholder->GetPicture()->IsVisible());
	EXPECT_EQ(LabelText(Placeholder), std::string(NoDescription) + "\n" + BlockoutHow);
	// The label sits 4 cm above the box when no bar is shown: 50 + 4 = 54. Its text is aligned by
	// the bottom, so further lines grow upwards, away from the box.
	EXPECT_NEAR(Placeholder->GetLabel()->GetRelativeLocation().Z, 54.0, 1e-9);
	EXPECT_EQ(Placeholder->GetLabel()->HorizontalAlignment, EHTA_Center);
	EXPECT_EQ(Placeholder->GetLabel()->VerticalAlignment, EVRTA_TextBottom);
	EXPECT_FLOAT_EQ(Placeholder->GetLabel()->WorldSize, 9.0f);
	EXPECT_TRUE(BoxColour(Placeholder).Equals(ATeskuPlaceholder::BlockoutColour));
	EXPECT_FALSE(Placeholder->GetBox()->IsCollisionEnabled());
	EXPECT_FALSE(Placeholder->GetBox()->CastShadow);
	EXPECT_TRUE(Placeholder->GetBarTrack()->ComponentHasTag(ATeskuPlaceholder::NotBoundsTag()));
	EXPECT_FLOAT_EQ(Placeholder->GetOutline()->LineThickness, 1.5f);
	// The actor's origin is the middle of the box's base, so a 50 cm blockout runs from -25 to 25
	// in X and Y and from 0 to 50 in Z. The label must add nothing to these bounds, or the
	// placeholder would measure larger than what it stands for.
	const FBox Bounds = TeskuCommands::ComputeActorBounds(Placeholder);
	EXPECT_TRUE(Bounds.Min.Equals(FVector(-25.0, -25.0, 0.0), 1e-6)) << Utf8(Bounds.Min.ToString());
	EXPECT_TRUE(Bounds.Max.Equals(FVector(25.0, 25.0, 50.0), 1e-6)) << Utf8(Bounds.Max.ToString());
	EXPECT_NEAR(Placeholder->PictureGap(), 2.0, 1e-9);
}

TEST_F(FPlaceholderTest, MakingABlockoutTrimsItsDescriptionAndRaisesThinSides)
{
	ATeskuPlaceholder* Bowl = SpawnPlaceholder();
	// Blanks and tabs go from both ends of the description, and a side under 1 cm is raised to 1,
	// so 0.2 becomes 1 while the 40 cm sides stay as given.
	FTeskuBlockouts::MakeBlockoutPlaceholder(Bowl, TEXT("  a ceramic bowl \t"), FVector(40.0, 40.0, 0.2));
	EXPECT_EQ(Utf8(Bowl->Description), "a ceramic bowl");
	EXPECT_TRUE(Bowl->GetSize().Equals(FVector(40.0, 40.0, 1.0)));
	EXPECT_TRUE(Bowl->bSizeKnown);
	EXPECT_TRUE(Bowl->IsBlockout());
	EXPECT_EQ(LabelText(Bowl), std::string("a ceramic bowl\n") + BlockoutHow);

	// Sixty characters is the longest description the label shows whole. The sixty-first is cut
	// and "..." follows the first sixty, so the shown line can reach 63 characters.
	const FString Sixty = FString::ChrN(60, TEXT('d'));
	FTeskuBlockouts::MakeBlockoutPlaceholder(Bowl, Sixty, FVector(40.0));
	EXPECT_EQ(LabelText(Bowl), Utf8(Sixty) + "\n" + BlockoutHow);
	FTeskuBlockouts::MakeBlockoutPlaceholder(Bowl, Sixty + TEXT("e"), FVector(40.0));
	EXPECT_EQ(LabelText(Bowl), Utf8(Sixty) + "...\n" + BlockoutHow);
	EXPECT_NEAR(Bowl->PictureGap(), 2.0, 1e-9);
}

TEST_F(FPlaceholderTest, ADownloadAtTwentyEightPercentShowsItsOutlineBarAndTwoLines)
{
	ATeskuPlaceholder* Bowl = SpawnPlaceholder();
	Bowl->AssetId = TEXT("look-test");
	Bowl->SetAsset(TEXT("Ceramic Bowl"), FVector(40.0, 40.0, 20.0));
	// The arguments are the status line, whether it is a failure, and the progress from 0 to 1.
	Bowl->SetStatus(FText::FromString(TEXT("Downloading 28%")), false, 0.28f);
	EXPECT_TRUE(Bowl->IsDownload());
	EXPECT_TRUE(Bowl->GetOutline()->IsVisible());
	EXPECT_FALSE(Bowl->GetBox()->IsVisible());
	EXPECT_TRUE(Bowl->GetBarTrack()->IsVisible());
	EXPECT_TRUE(Bowl->GetBarFill()->IsVisible());
	// The fill is the track's scale times the progress: 0.4 x 0.28 = 0.112. The progress is a
	// float, hence the wider tolerance than for the track.
	EXPECT_NEAR(Bowl->GetBarFill()->GetRelativeScale3D().Y, 0.112, 1e-6);
	EXPECT_NEAR(Bowl->GetBarTrack()->GetRelativeScale3D().Y, 0.4, 1e-9);
	EXPECT_EQ(LabelText(Bowl), "Ceramic Bowl\nDownloading 28%");
	// A shown bar needs room under the writing, so the label stands 10 cm above the box instead of
	// 4: 20 + 10 = 30.
	EXPECT_NEAR(Bowl->GetLabel()->GetRelativeLocation().Z, 30.0, 1e-9);
	EXPECT_TRUE(BoxColour(Bowl).Equals(ATeskuPlaceholder::DownloadColour));
	// The outline takes an 8-bit colour, so the expected linear colour is converted to sRGB before
	// the comparison.
	EXPECT_EQ(Bowl->GetOutline()->ShapeColor, ATeskuPlaceholder::DownloadColour.ToFColor(true));
	// The bounds must equal the asset's size exactly although bar, label and outline are all drawn
	// around it.
	const FBox Bounds = TeskuCommands::ComputeActorBounds(Bowl);
	EXPECT_TRUE((Bounds.Max - Bounds.Min).Equals(FVector(40.0, 40.0, 20.0), 1e-9)) << Utf8((Bounds.Max - Bounds.Min).ToString());
	EXPECT_NEAR(Bowl->PictureGap(), 2.0, 1e-9);
}

TEST_F(FPlaceholderTest, ProgressIsClampedAndOnlyASetProgressShowsTheBar)
{
	struct FCase
	{
		TOptional<float> Progress;
		bool bTrack;
		bool bFill;
		double FillY;
	};
	// Each row gives a progress, whether track and fill show, and the fill's Y scale. 1.7 is
	// treated as 1 and -0.5 as 0. Zero and unset differ: zero shows an empty track, unset shows no
	// bar at all. A hidden fill keeps a scale of 0.0001 rather than zero. A full bar is 0.4 here
	// for a 30 cm lamp, the same as the track of the 40 cm bowl above, so its length does not
	// shrink with the asset.
	const FCase Cases[] = {
		{1.0f, true, true, 0.4},
		{0.0f, true, false, 0.0001},
		{{}, false, false, 0.0001},
		{1.7f, true, true, 0.4},
		{-0.5f, true, false, 0.0001},
	};
	for (const FCase& Case : Cases)
	{
		ATeskuPlaceholder* Placeholder = SpawnPlaceholder();
		Placeholder->AssetId = TEXT("asset-1");
		Placeholder->SetAsset(TEXT("Lamp"), FVector(30.0));
		Placeholder->SetStatus(FText::FromString(TEXT("Working")), false, Case.Progress);
		// Added to each expectation's message, since a failure inside the loop would otherwise not
		// say which row it came from.
		const std::string Name = Case.Progress ? std::to_string(Case.Progress.GetValue()) : std::string("unset");
		EXPECT_EQ(Placeholder->GetBarTrack()->IsVisible(), Case.bTrack) << Name;
		EXPECT_EQ(Placeholder->GetBarFill()->IsVisible(), Case.bFill) << Name;
		EXPECT_NEAR(Placeholder->GetBarFill()->GetRelativeScale3D().Y, Case.FillY, 1e-6) << Name;
		// For the 30 cm lamp the label is at 30 + 10 = 40 with a bar and at 30 + 4 = 34 without
		// one.
		EXPECT_NEAR(Placeholder->GetLabel()->GetRelativeLocation().Z, 30.0 + (Case.bTrack ? 10.0 : 4.0), 1e-9) << Name;
		EXPECT_NEAR(Placeholder->PictureGap(), 2.0, 1e-9) << Name;
		// The clamped value is what gets stored, not just what is drawn. An unset progress would
		// read as 0 here and fail the check.
		if (Case.Progress && Case.Progress.GetValue() > 1.0f) { EXPECT_FLOAT_EQ(Placeholder->Progress.Get(0.0f), 1.0f); }
	}
}

TEST_F(FPlaceholderTest, AFailureDropsTheProgressAndTurnsRedWithoutTheSizeLine)
{
	ATeskuPlaceholder* Placeholder = SpawnPlaceholder();
	Placeholder->AssetId = TEXT("asset-1");
	Placeholder->SetAsset(TEXT("Lamp"), {});
	// A progress of 0.5 is passed on purpose: the failure flag wins, so the value is dropped and
	// the bar stays hidden. The size is unknown as well, yet the label keeps to two lines, because
	// a failed placeholder leaves out the size line.
	Placeholder->SetStatus(FText::FromString(TEXT("Could not bring it in")), true, 0.5f);
	EXPECT_FALSE(Placeholder->Progress.IsSet());
	EXPECT_FALSE(Placeholder->GetBarTrack()->IsVisible());
	EXPECT_TRUE(BoxColour(Placeholder).Equals(ATeskuPlaceholder::FailedColour));
	EXPECT_EQ(Placeholder->GetOutline()->ShapeColor, ATeskuPlaceholder::FailedColour.ToFColor(true));
	EXPECT_EQ(Placeholder->GetLabel()->TextRenderColor, FColor(255, 120, 110, 255));
	EXPECT_EQ(LabelText(Placeholder), "Lamp\nCould not bring it in");
	EXPECT_NEAR(Placeholder->PictureGap(), 2.0, 1e-9);
}

TEST_F(FPlaceholderTest, AnUnknownSizeIsFiftyCentimetresWithItsLineAndThePictureOneLineHigher)
{
	ATeskuPlaceholder* Known = SpawnPlaceholder();
	Known->AssetId = TEXT("a");
	Known->SetAsset(TEXT("Lamp"), FVector(50.0));
	Known->SetStatus(FText::FromString(TEXT("Starting...")), false, {});
	// Both placeholders end up 50 cm high with the same status, so the extra size line is the one
	// thing that can move the picture.
	ATeskuPlaceholder* Unknown = SpawnPlaceholder();
	Unknown->AssetId = TEXT("a");
	Unknown->SetAsset(TEXT("Lamp"), {});
	Unknown->SetStatus(FText::FromString(TEXT("Starting...")), false, {});
	EXPECT_TRUE(Unknown->GetSize().Equals(FVector(50.0)));
	EXPECT_FALSE(Unknown->bSizeKnown);
	EXPECT_EQ(LabelText(Unknown), std::string("Lamp\nStarting...\n") + SizeUnknown);
	// One more line lifts the picture by 9.9 cm, which is 1.1 times the text size of 9 that the
	// first test checks; the 2 cm gap between writing and picture stays the same.
	EXPECT_NEAR(Unknown->GetPicture()->GetRelativeLocation().Z - Known->GetPicture()->GetRelativeLocation().Z, 9.9, 1e-9);
	EXPECT_NEAR(Unknown->PictureGap(), 2.0, 1e-9);
}

TEST_F(FPlaceholderTest, TheSameStatusTwiceDrawsOnceAndPicturesScaleToTheirWidth)
{
	ATeskuPlaceholder* Placeholder = SpawnPlaceholder();
	Placeholder->AssetId = TEXT("a");
	// Read after spawning, so that redraws made while the actor was being set up are not counted.
	// The second identical SetStatus must add none, which matters when a job reports the same
	// state again and again.
	const int32 Before = Placeholder->GetRedrawCount();
	Placeholder->SetStatus(FText::FromString(TEXT("Importing...")), false, 1.0f);
	Placeholder->SetStatus(FText::FromString(TEXT("Importing...")), false, 1.0f);
	EXPECT_EQ(Placeholder->GetRedrawCount(), Before + 1);

	UTexture2D* Picture = UTexture2D::CreateTransient(90, 60, PF_B8G8R8A8);
	Placeholder->SetPicture(Picture);
	EXPECT_TRUE(Placeholder->GetPicture()->IsVisible());
	EXPECT_NEAR(Placeholder->GetPicture()->GetRelativeScale3D().X, 0.5, 1e-9);
	// The badge is visible here because the status above carries a progress, which keeps the bar
	// shown.
	Placeholder->SetBadge(UTexture2D::CreateTransient(12, 12, PF_B8G8R8A8));
	EXPECT_NEAR(Placeholder->GetBadge()->GetRelativeScale3D().X, 0.5, 1e-9);
	EXPECT_TRUE(Placeholder->GetBadge()->IsVisible()) << "beside a shown bar";
	Placeholder->SetPicture(nullptr);
	EXPECT_FALSE(Placeholder->GetPicture()->IsVisible());
}

TEST_F(FPlaceholderTest, AHiddenBlockoutComesBackWhenItsPlaceholderIsDestroyed)
{
	AStaticMeshActor* Table = PlaceCube(TEXT("Table"), FTransform::Identity);
	ATeskuPlaceholder* Placeholder = SpawnPlaceholder();
	// Being tied to a blockout is enough to count as a download, so IsDownload does not depend on
	// the asset id alone.
	Placeholder->SetBlockout(Table, true);
	EXPECT_TRUE(Placeholder->IsDownload()) << "even before it has an asset id";
	EXPECT_TRUE(Table->IsTemporarilyHiddenInEditor());
	EXPECT_TRUE(Placeholder->bFitToBlockout);
	// The placeholder hid the table, so it has to show it again when it goes. Otherwise deleting a
	// placeholder would leave the user's actor invisible in the level.
	Placeholder->Destroy();
	EXPECT_FALSE(Table->IsTemporarilyHiddenInEditor());
}

TEST_F(FPlaceholderTest, ADetailsEditOfZeroStoresOneAndMarksTheSizeKnown)
{
	ATeskuPlaceholder* Placeholder = SpawnPlaceholder();
	// The edit passes through the property's text form, as one from the details panel would. Each
	// side is raised to 1 on its own: 0 and -3 become 1, while 80 is kept.
	ASSERT_TRUE(UE::Testing::SimulatePropertyEdit(Placeholder, TEXT("Size"), TEXT("(X=0,Y=80,Z=-3)")));
	EXPECT_TRUE(Placeholder->GetSize().Equals(FVector(1.0, 80.0, 1.0))) << Utf8(Placeholder->GetSize().ToString());
	EXPECT_TRUE(Placeholder->bSizeKnown);
	// The box follows the edit at once; its scale is the side over 100 cm, so 80 gives 0.8.
	EXPECT_NEAR(Placeholder->GetBox()->GetRelativeScale3D().Y, 0.8, 1e-9);
}

TEST_F(FPlaceholderTest, ASpawnDuringATileDragShowsTheFirstDraggedName)
{
	FTeskuDropAsset Dragged;
	Dragged.AssetId = TEXT("lamp-1");
	Dragged.DisplayName = TEXT("Brass Lamp");
	// The list has to be filled before the spawn, because the placeholder looks at it while it is
	// being created. It takes the name alone; the id follows when the drop is handled.
	PendingPlaceDrops().SetDraggedAssets({Dragged});
	ATeskuPlaceholder* Placeholder = SpawnPlaceholder();
	EXPECT_TRUE(Placeholder->bFromDrop);
	EXPECT_EQ(Utf8(Placeholder->AssetName), "Brass Lamp");
	EXPECT_TRUE(Placeholder->AssetId.IsEmpty()) << "the drop gives it its id";
	// No status has been set yet, and the label leaves that line out instead of showing an empty
	// one.
	EXPECT_EQ(LabelText(Placeholder), std::string("Brass Lamp\n") + SizeUnknown);
	// With the list empty again, the next spawn is an ordinary placeholder; a list left filled
	// would mark later actors as dropped too.
	PendingPlaceDrops().SetDraggedAssets({});
	EXPECT_FALSE(SpawnPlaceholder()->bFromDrop);
}
