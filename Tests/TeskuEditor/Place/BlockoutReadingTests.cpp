// Reading blockouts: the search words of labels and descriptions, which actors can be blockouts,
// and the box a blockout takes up, with its JSON form.
#include "PlaceTestSupport.h"

#include "Components/BrushComponent.h"
#include "Components/StaticMeshComponent.h"
#include "Dom/JsonObject.h"
#include "Engine/Brush.h"
#include "Engine/PointLight.h"
#include "Engine/StaticMeshActor.h"
#include "Engine/TriggerVolume.h"
#include "Engine/World.h"
#include "Place/TeskuBlockouts.h"
#include "Place/TeskuPlaceholder.h"
#include "Serialization/JsonSerializer.h"
#include "TeskuTestHelpers.h"

namespace
{
	// Checks how an actor becomes a blockout: its label or description is cut down to search
	// words, its class and state decide whether it qualifies, and its geometry gives a box with
	// size, base and yaw. The word tests need no world, while the fixture tests spawn actors and
	// pass them to ReadBlockout, BoxOf or IsBlockoutActor. Boxes are in centimetres and the JSON
	// in metres, which the cube test follows through to the text.
	std::string BlockoutJsonText(const TSharedPtr<FJsonObject>& Object)
	{
		FString Text;
		FJsonSerializer::Serialize(Object.ToSharedRef(), TJsonWriterFactory<TCHAR, TCondensedJsonPrintPolicy<TCHAR>>::Create(&Text));
		return Utf8(Text);
	}
}

TEST(BlockoutWords, LabelsAndDescriptionsGiveTheirSearchWords)
{
	struct FCase
	{
		const TCHAR* Text;
		const char* Words;
	};
	// Prefixes, numbers, single letters and listed words drop out, repeats are kept once, and
	// plurals lose their "s". "glass", "bus" and "bass" show that not every final s is a plural. A
	// label such as "Cube.003" leaves nothing, which is what later makes a blockout ask for words.
	const FCase Cases[] = {
		{TEXT("SM_DiningTable_02"), "dining table"},
		{TEXT("Chair_02"), "chair"},
		{TEXT("BP_OfficeChairs"), "office chair"},
		{TEXT("WineGlass"), "wine glass"},
		{TEXT("BlockoutTest_Table_01"), "test table"},
		{TEXT("Cube.003"), ""},
		{TEXT("StaticMeshActor_3"), ""},
		{TEXT("A worn leather armchair for the study"), "worn leather armchair study"},
		{TEXT("Tesku_Chair"), "chair"},
		{TEXT("Chairs chair CHAIR"), "chair"},
		// A run of capitals before a capitalised word splits before its last capital.
		{TEXT("HTMLParser"), "html parser"},
		// Listed words go before the plural is cut: "shapes" is listed, "cubes" is not.
		{TEXT("Shapes Cubes"), "cube"},
		{TEXT("glass bus bass"), "glass bus bass"},
		{TEXT("x y z"), ""},
		{TEXT(""), ""},
	};
	for (const FCase& Case : Cases)
	{
		EXPECT_EQ(Utf8(FTeskuBlockouts::SearchText(Case.Text)), Case.Words) << Utf8(Case.Text);
	}
	// The exact count means that adding or removing an ignored word has to be matched here.
	EXPECT_EQ(FTeskuBlockouts::IgnoredWords().Num(), 62);
	EXPECT_TRUE(FTeskuBlockouts::IgnoredWords().Contains(TEXT("GREYBOX"))) << "lookups ignore case";
}

TEST(BlockoutWords, NormalisingMakesWordBreaksExplicitAndLowersOnlyAsciiCapitals)
{
	// The underscore and each of the two digits become one space, hence three at the end. The
	// spaces are not merged, and the break inside "DiningTable" adds one.
	EXPECT_EQ(Utf8(FTeskuBlockouts::NormaliseText(TEXT("SM_DiningTable_02"))), "sm dining table   ");
	EXPECT_EQ(Utf8(FTeskuBlockouts::NormaliseText(TEXT("it's-a.b"))), "it s a b");
}

class FBlockoutReadingTest : public FPlaceTest
{
};

TEST_F(FBlockoutReadingTest, OnlyMeshBrushAndEmptyPlaceholderActorsCanBeBlockouts)
{
	AStaticMeshActor* Mesh = PlaceCube(TEXT("Cube7"), FTransform::Identity);
	APointLight* Light = World()->SpawnActor<APointLight>();
	ATriggerVolume* Trigger = World()->SpawnActor<ATriggerVolume>();
	ABrush* Brush = World()->SpawnActor<ABrush>();
	ATeskuPlaceholder* Empty = SpawnPlaceholder();
	ATeskuPlaceholder* Bringing = SpawnPlaceholder();
	// An asset id is all that separates this placeholder from the empty one: it already stands for
	// a certain asset and must not be offered as a blockout.
	Bringing->AssetId = TEXT("asset-1");
	AActor* Bare = World()->SpawnActor<AActor>();
	AStaticMeshActor* Dying = PlaceCube(TEXT("Dying"), FTransform::Identity);
	// The pointer can still be used after Destroy, as the object stays until garbage collection;
	// the check has to notice the actor's state, not just a null.
	Dying->Destroy();

	EXPECT_TRUE(FTeskuBlockouts::IsBlockoutActor(Mesh));
	EXPECT_FALSE(FTeskuBlockouts::IsBlockoutActor(Light));
	EXPECT_FALSE(FTeskuBlockouts::IsBlockoutActor(Trigger)) << "a volume is a brush but no blockout";
	EXPECT_TRUE(FTeskuBlockouts::IsBlockoutActor(Brush));
	EXPECT_TRUE(FTeskuBlockouts::IsBlockoutActor(Empty));
	EXPECT_FALSE(FTeskuBlockouts::IsBlockoutActor(Bringing));
	EXPECT_FALSE(FTeskuBlockouts::IsBlockoutActor(Bare));
	EXPECT_FALSE(FTeskuBlockouts::IsBlockoutActor(Dying));
	EXPECT_FALSE(FTeskuBlockouts::IsBlockoutActor(nullptr));
}

TEST_F(FBlockoutReadingTest, AScaledTurnedCubeReadsAsItsBoxStandingOnItsBase)
{
	// The engine cube is 100 cm a side with its pivot in the centre. The scale of 2, 1 and 0.75
	// gives 200 by 100 by 75 cm, and the base lies half the height below the pivot: 0 - 37.5 =
	// -37.5. The size is taken before the turn of 30 degrees; bounds along the world axes would
	// come out larger.
	AStaticMeshActor* Table = PlaceCube(TEXT("BlockoutTest_Table_01"), FTransform(FRotator(0.0, 30.0, 0.0), FVector(500.0, 500.0, 0.0), FVector(2.0, 1.0, 0.75)));
	const FTeskuBlockoutInfo Info = FTeskuBlockouts::ReadBlockout(Table);
	EXPECT_EQ(Utf8(Info.Words), "test table");
	EXPECT_FALSE(Info.bNeedsWords);
	EXPECT_TRUE(Info.Box.Size.Equals(FVector(200.0, 100.0, 75.0), 1e-6)) << Utf8(Info.Box.Size.ToString());
	EXPECT_TRUE(Info.Box.Base.Equals(FVector(500.0, 500.0, -37.5), 1e-6)) << Utf8(Info.Box.Base.ToString());
	EXPECT_NEAR(Info.Box.Yaw, 30.0, 1e-9);

	const TSharedPtr<FJsonObject> Object = Info.ToJson();
	const std::string Json = BlockoutJsonText(Object);
	const auto Metres = [&Object](const TCHAR* Key) { return FVector(Object->GetArrayField(Key)[0]->AsNumber(), Object->GetArrayField(Key)[1]->AsNumber(), Object->GetArrayField(Key)[2]->AsNumber()); };
	EXPECT_TRUE(Metres(TEXT("size_m")).Equals(FVector(2.0, 1.0, 0.75), 1e-9)) << Json;
	EXPECT_TRUE(Metres(TEXT("base_m")).Equals(FVector(5.0, 5.0, -0.375), 1e-9)) << Json;
	EXPECT_NE(Json.find("\"actor_path\""), std::string::npos) << Json;
	EXPECT_NE(Json.find("\"candidates\":[]"), std::string::npos) << Json;

	// Deleted after reading: still named as read, without a path.
	Table->Destroy();
	// The label has to be stored in the info itself, because the actor can no longer supply it.
	// The path is left out and not written as an empty text.
	const std::string Gone = BlockoutJsonText(Info.ToJson());
	EXPECT_NE(Gone.find("\"actor\":\"BlockoutTest_Table_01\""), std::string::npos) << Gone;
	EXPECT_EQ(Gone.find("\"actor_path\""), std::string::npos) << Gone;
}

TEST_F(FBlockoutReadingTest, ACubeWithoutWordsNeedsThemAndADescribedPlaceholderIsReadByItsDescription)
{
	const FTeskuBlockoutInfo Cube = FTeskuBlockouts::ReadBlockout(PlaceCube(TEXT("Cube7"), FTransform::Identity));
	EXPECT_EQ(Utf8(Cube.Words), "");
	EXPECT_TRUE(Cube.bNeedsWords);

	// The base read below is the actor's own location: a placeholder stands on its origin, while
	// the cube above has its origin in the middle.
	ATeskuPlaceholder* Chair = SpawnPlaceholder(FVector(1200.0, 0.0, 0.0));
	Chair->SetActorLabel(TEXT("Blockout_worn_leather_armchair"));
	FTeskuBlockouts::MakeBlockoutPlaceholder(Chair, TEXT("A worn leather armchair"), FVector(90.0, 80.0, 100.0));
	const FTeskuBlockoutInfo Info = FTeskuBlockouts::ReadBlockout(Chair);
	EXPECT_EQ(Utf8(Info.Words), "worn leather armchair");
	EXPECT_TRUE(Info.Box.Size.Equals(FVector(90.0, 80.0, 100.0), 1e-9));
	EXPECT_TRUE(Info.Box.Base.Equals(FVector(1200.0, 0.0, 0.0), 1e-9));
}

TEST_F(FBlockoutReadingTest, AnActorWithNothingToMeasureHasNoSizeAtItsLocation)
{
	// A plain AActor has no root component, so its location is the world origin and there is
	// nothing to take bounds from. The result is a zero box, not a failure.
	AActor* Bare = World()->SpawnActor<AActor>();
	const FTeskuBlockoutBox Box = FTeskuBlockouts::BoxOf(Bare);
	EXPECT_TRUE(Box.Size.IsZero());
	EXPECT_TRUE(Box.Base.IsZero());
	EXPECT_EQ(Box.Yaw, 0.0);
}
