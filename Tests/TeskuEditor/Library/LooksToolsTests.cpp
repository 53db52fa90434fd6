// The looks tools through the registry: what list_looks describes for an asset or an actor, looks
// shown on actors or as the asset's default, renamed and deleted, and the lookups' refusals.
#include "Looks/LooksTestSupport.h"

#include "Commands/TeskuCommandRegistry.h"
#include "Commands/TeskuCoreCommands.h"
#include "Components/StaticMeshComponent.h"
#include "Engine/StaticMesh.h"
#include "Materials/MaterialInterface.h"
#include "Support/TeskuToolCalls.h"
#include "TeskuAssetUserData.h"
#include "TeskuEditorCommands.h"
#include "TeskuLooks.h"

namespace
{
	/** A chair with one slot and two looks, Steel and Painted. */
	class FLooksToolsTest : public FLooksTest, protected FTeskuToolCalls
	{
	protected:
		using FTeskuToolCalls::Run;

		// The registry is shared by the whole process, so it is emptied before the tools are
		// registered. The chair is then built in order: the material, the mesh whose slot uses it,
		// and the record that holds the looks.
		void SetUp() override
		{
			FLooksTest::SetUp();
			FTeskuCommandRegistry::Get().Reset();
			FTeskuCoreCommands::RegisterAll();
			FTeskuEditorCommands::RegisterLooks();
			Wood = NewMaterial(TEXT("/Game/Props/Materials/MI_Wood"));
			Chair = NewMesh(TEXT("/Game/Props/SM_Chair"), FLooksShape::Box(FVector3f(40, 40, 90)), {TEXT("Body")}, {Wood});
			// The looks belong to this record on the mesh. Original is not among them, though the
			// tools list it first.
			UTeskuAssetUserData* Record = AddRecord(Chair);
			Record->AssetId = TEXT("chair-1");
			Record->DisplayName = TEXT("Chair");
			// The order here is the order in the answers: Original at index 0, then Steel at 1 and
			// Painted at 2.
			for (const TCHAR* Name : {TEXT("Steel"), TEXT("Painted")})
			{
				FTeskuLook Look;
				Look.Name = Name;
				Look.PbrAssetId = FString(TEXT("pbr-")) + Name;
				// The key has to be the mesh's slot name, Body. For Steel the material becomes
				// /Game/Props/Looks/Steel/MI_Steel.
				Look.MaterialsBySlot = {{TEXT("Body"), TSoftObjectPtr<UMaterialInterface>(NewMaterial(*FString::Printf(TEXT("/Game/Props/Looks/%s/MI_%s"), Name, Name)))}};
				Record->Looks.Add(Look);
			}
		}

		// The registry is emptied first, so no looks tool stays registered while the base fixture
		// takes down what it set up.
		void TearDown() override
		{
			FTeskuCommandRegistry::Get().Reset();
			FLooksTest::TearDown();
		}

		// Works on the answer for an asset and on one entry of an actors list, since both carry
		// asset_default.
		static std::string Default(const TSharedPtr<FJsonObject>& Described) { return Utf8(Described->GetStringField(TEXT("asset_default"))); }

		UMaterialInterface* Wood = nullptr;
		UStaticMesh* Chair = nullptr;
	};
}

TEST_F(FLooksToolsTest, ListingDescribesTheAssetOrWhatAnActorShows)
{
	// A record without looks still lists Original. Only AssetId is set on it, hence the empty
	// display_name in the expected text.
	UStaticMesh* Plain = NewMesh(TEXT("/Game/Props/SM_Stool"), FLooksShape::Stool());
	AddRecord(Plain)->AssetId = TEXT("stool-1");
	EXPECT_EQ(JsonText(Ok(TEXT("list_looks"), R"({"asset_path": "/Game/Props/SM_Stool"})")),
		R"({"asset_path":"/Game/Props/SM_Stool.SM_Stool","asset_default":"Original","looks":[{"name":"Original","asset_id":"stool-1","display_name":""}]})");

	AStaticMeshActor* Placed = Place(Chair, TEXT("Chair A"));
	// The label is given in lower case and still finds Chair A.
	ASSERT_EQ(Code(Run(TEXT("set_look"), R"({"look": "Painted", "actors": ["chair a"]})")), "<ok>");
	EXPECT_EQ(Utf8(Ok(TEXT("list_looks"), R"({"actor": "Chair A"})")->GetStringField(TEXT("actor_look"))), "Painted");
	// An actor may also be named by its full path. That path is known only at run time, so the
	// parameters are put together here.
	EXPECT_EQ(Utf8(Ok(TEXT("list_looks"), "{\"actor\": \"" + Utf8(Placed->GetPathName()) + "\"}")->GetStringField(TEXT("actor_look"))), "Painted");
	// The full object path is accepted as well as the package path used above. With no actor asked
	// for, actor_look is left out rather than null.
	EXPECT_FALSE(Ok(TEXT("list_looks"), R"({"asset_path": "/Game/Props/SM_Chair.SM_Chair"})")->HasField(TEXT("actor_look")));

	// An actor that matches nothing falls back to the asset, else its message is the answer.
	EXPECT_EQ(Ok(TEXT("list_looks"), R"({"actor": "Nobody", "asset_path": "/Game/Props/SM_Chair"})")->GetArrayField(TEXT("looks")).Num(), 3);
	struct FCase
	{
		const char* Params;
		const char* Message;
	};
	// The last row names an asset that exists but is a material. It gets the same message as
	// giving nothing at all.
	const FCase Refusals[] = {
		{R"({"actor": "Nobody"})", "No actor named Nobody in the open level."},
		{R"({})", "Give asset_path or actor: a Tesku Static Mesh."},
		{R"({"asset_path": "/Game/Props/Materials/MI_Wood"})", "Give asset_path or actor: a Tesku Static Mesh."},
	};
	for (const FCase& Case : Refusals)
	{
		const FTeskuEnvelope Refused = Run(TEXT("list_looks"), Case.Params);
		EXPECT_EQ(Code(Refused), "invalid_params") << Case.Params;
		EXPECT_EQ(Message(Refused), Case.Message) << Case.Params;
	}
}

TEST_F(FLooksToolsTest, ALookIsShownOnActorsOrAsTheAssetsDefault)
{
	AStaticMeshActor* First = Place(Chair, TEXT("Chair A"));
	// Chair B is given no look of its own in this test, so it can show later that such an actor
	// follows the asset's default.
	Place(Chair, TEXT("Chair B"));
	// With actors given, asset_path is not used: a path that leads nowhere does not refuse the
	// call.
	const TSharedPtr<FJsonObject> Shown = Ok(TEXT("set_look"), R"({"look": "Steel", "actors": ["Chair A"], "asset_path": "/Game/Nowhere"})");
	const TArray<TSharedPtr<FJsonValue>> Actors = Shown->GetArrayField(TEXT("actors"));
	ASSERT_EQ(Actors.Num(), 1);
	EXPECT_EQ(Utf8(Actors[0]->AsObject()->GetStringField(TEXT("actor_look"))), "Steel");
	EXPECT_EQ(Utf8(Actors[0]->AsObject()->GetStringField(TEXT("actor"))), "Chair A");
	EXPECT_EQ(Default(Actors[0]->AsObject()), "Original") << "an actor's look leaves the asset's default";

	// "original" in any case puts the actor back; a failure later in the list keeps the earlier actors' looks.
	const TSharedPtr<FJsonObject> Back = Ok(TEXT("set_look"), R"({"look": "original", "actors": ["Chair A"]})");
	EXPECT_EQ(Utf8(Back->GetArrayField(TEXT("actors"))[0]->AsObject()->GetStringField(TEXT("actor_look"))), "Original");
	// Chair A was put back to Original just before, so the Painted read below can come only from
	// this refused call. Actors are handled in list order and nothing is rolled back.
	const FTeskuEnvelope Partly = Run(TEXT("set_look"), R"({"look": "Painted", "actors": ["Chair A", "Chair C"]})");
	EXPECT_EQ(Code(Partly), "invalid_params");
	EXPECT_EQ(Message(Partly), "No actor named Chair C in the open level.");
	EXPECT_EQ(Utf8(Ok(TEXT("list_looks"), R"({"actor": "Chair A"})")->GetStringField(TEXT("actor_look"))), "Painted");

	// Without actors the same tool changes the asset's default instead.
	EXPECT_EQ(Default(Ok(TEXT("set_look"), R"({"look": "Steel", "asset_path": "/Game/Props/SM_Chair"})")), "Steel");
	EXPECT_EQ(Utf8(Ok(TEXT("list_looks"), R"({"actor": "Chair B"})")->GetStringField(TEXT("actor_look"))), "Steel");
	// Setting the look that is already the default is accepted and leaves it as it is.
	EXPECT_EQ(Default(Ok(TEXT("set_look"), R"({"look": "Steel", "asset_path": "/Game/Props/SM_Chair"})")), "Steel");
	EXPECT_NE(First, nullptr);

	const FTeskuEnvelope NoTarget = Run(TEXT("set_look"), R"({"look": "Steel"})");
	EXPECT_EQ(Message(NoTarget), "Give actors, or asset_path for the asset's default look.");
	const FTeskuEnvelope Unknown = Run(TEXT("set_look"), R"({"look": "Gold", "asset_path": "/Game/Props/SM_Chair"})");
	// The message lists every name that would have worked, with Original first.
	EXPECT_EQ(Message(Unknown), "SM_Chair has no look named \"Gold\" (it has: Original, Steel, Painted).");
	EXPECT_EQ(Code(Run(TEXT("set_look"), R"({"look": ""})")), "invalid_params");
}

TEST_F(FLooksToolsTest, LooksAreRenamedAndDeletedByName)
{
	// The look is found whatever its case, and its own name in another case does not count as
	// taken. It also keeps its place, so it is still at index 1.
	const TSharedPtr<FJsonObject> Renamed = Ok(TEXT("rename_look"), R"({"asset_path": "/Game/Props/SM_Chair", "look": "steel", "name": "STEEL"})");
	EXPECT_EQ(Utf8(Renamed->GetArrayField(TEXT("looks"))[1]->AsObject()->GetStringField(TEXT("name"))), "STEEL");
	const FTeskuEnvelope Taken = Run(TEXT("rename_look"), R"({"asset_path": "/Game/Props/SM_Chair", "look": "STEEL", "name": "Painted"})");
	EXPECT_EQ(Message(Taken), "SM_Chair already has a look named \"Painted\".");
	// Original appears in the list of names but is no stored look, so it cannot be deleted. The
	// message therefore names it both as missing and as available.
	const FTeskuEnvelope Original = Run(TEXT("delete_look"), R"({"asset_path": "/Game/Props/SM_Chair", "look": "Original"})");
	EXPECT_EQ(Message(Original), "SM_Chair has no look named \"Original\" (it has: Original, STEEL, Painted).");
	EXPECT_EQ(Message(Run(TEXT("delete_look"), R"({"asset_path": "/Game/Props/SM_None", "look": "STEEL"})")), "No Static Mesh at asset_path.");
	EXPECT_EQ(Message(Run(TEXT("rename_look"), R"({"asset_path": "/Game/Props/SM_None", "look": "STEEL", "name": "x"})")), "No Static Mesh at asset_path.");

	// The look about to be deleted is made the default first, so that the deletion has to deal
	// with a default that no longer exists.
	ASSERT_EQ(Default(Ok(TEXT("set_look"), R"({"look": "Painted", "asset_path": "/Game/Props/SM_Chair"})")), "Painted");
	const TSharedPtr<FJsonObject> Deleted = Ok(TEXT("delete_look"), R"({"asset_path": "/Game/Props/SM_Chair", "look": "painted"})");
	// The default falls back to Original and not to the remaining look, STEEL.
	EXPECT_EQ(Default(Deleted), "Original");
	// Original and STEEL remain.
	EXPECT_EQ(Deleted->GetArrayField(TEXT("looks")).Num(), 2);
}
