// list_tesku_assets through the registry: meshes under the content root (tagged ones not in memory
// listed from their tag alone), the level's actors of imported meshes in metres, and no level.
#include "Search/SearchTestSupport.h"

#include "Commands/TeskuCommandRegistry.h"
#include "Components/StaticMeshComponent.h"
#include "Dom/JsonObject.h"
#include "Dom/JsonValue.h"
#include "Editor.h"
#include "Engine/StaticMesh.h"
#include "Engine/StaticMeshActor.h"
#include "Engine/World.h"
#include "Serialization/JsonSerializer.h"
#include "Settings/TeskuProjectSettings.h"
#include "TeskuAssetUserData.h"
#include "TeskuEditorCommands.h"
#include "TeskuTestHelpers.h"
#include "Testing/AssetRegistryTesting.h"
#include "Testing/ObjectTesting.h"
#include "UObject/Package.h"

// Runs list_tesku_assets by name through the command registry and compares its replies with exact
// JSON or with single fields. Each test builds meshes with the inherited helpers, saves or places
// them, then sends parameters as JSON text through Run, or through Result when the whole reply
// text matters. The registry, the settings' content root and the editor are process-wide state, so
// SetUp and TearDown put the first two back around each test, while two tests shut the editor down
// and boot it again midway.
class FImportedAssetsToolTest : public FSearchTest
{
protected:
	void SetUp() override
	{
		// The base fixture comes up first. The registry is then emptied before registering, so the
		// command count in the last test covers this registration alone.
		FSearchTest::SetUp();
		FTeskuCommandRegistry::Get().Reset();
		FTeskuEditorCommands::RegisterLibrary();
	}

	void TearDown() override
	{
		// The tests write to the settings' class default object, which outlives a test, so the
		// root is restored here for whichever test runs next.
		GetMutableDefault<UTeskuProjectSettings>()->ContentRoot = TEXT("/Game/Tesku");
		FTeskuCommandRegistry::Get().Reset();
		FSearchTest::TearDown();
	}

	static FTeskuEnvelope Run(const char* Params)
	{
		TSharedPtr<FJsonObject> Object;
		// EXPECT rather than ASSERT, because gtest's ASSERT macros cannot be used in a function
		// that returns a value.
		EXPECT_TRUE(FJsonSerializer::Deserialize(TJsonReaderFactory<>::Create(FString(UTF8_TO_TCHAR(Params))), Object));
		return FTeskuCommandRegistry::Get().Execute(FName(TEXT("list_tesku_assets")), Object, ETeskuScope::Local, 10.0);
	}

	static std::string Result(const char* Params)
	{
		const FTeskuEnvelope Envelope = Run(Params);
		// The full text is compared, so key order and the absence of extra keys count too.
		return Utf8(Envelope.ToString(false));
	}
};

TEST_F(FImportedAssetsToolTest, ProjectScopeListsTaggedMeshesFromTheirTagAlone)
{
	UStaticMesh* Stool = SavedMesh(TEXT("/Game/Tesku/Stool/SM_Stool"), TEXT("stool-1"), TEXT("Oak Stool"));
	Stool->GetAssetUserData<UTeskuAssetUserData>()->bMinted = true;
	// The flag was set on the mesh in memory, so it is saved again here; the last check reads
	// minted back as true from the reloaded package.
	ASSERT_TRUE(Save(Stool));
	// Lies outside /Game/Tesku, so it must not show up although it carries an asset id: both
	// listings count 1.
	SavedMesh(TEXT("/Game/Elsewhere/SM_Lamp"), TEXT("lamp-1"), TEXT("Lamp"));
	ASSERT_TRUE(Save(NewMesh(TEXT("/Game/Tesku/Plain/SM_Plain"), FLooksShape::Stool())));
	// Shutdown, unloading and a registry reset come before the new boot, so that the listing
	// starts from the saved packages with no mesh in memory. The Stool pointer must not be used
	// after this.
	UE::Editor::Shutdown();
	UE::Testing::UnloadPackages();
	UE::Testing::ResetAssetRegistry();
	UE::Editor::Boot(EEditorBootMode::HeadlessEditor);

	// Every trailing "/" of the setting goes; the plain mesh is loaded to look and left out.
	GetMutableDefault<UTeskuProjectSettings>()->ContentRoot = TEXT("/Game/Tesku//");
	// No scope is given and the reply says project, so that is the default. The tag supplies the
	// asset id only, so display_name is the object's name, SM_Stool, until the record is loaded.
	EXPECT_EQ(Result("{}"),
		R"({"ok":true,"result":{"scope":"project","content_root":"/Game/Tesku","assets":[{"asset_path":"/Game/Tesku/Stool/SM_Stool.SM_Stool",)"
		R"("asset_id":"stool-1","display_name":"SM_Stool"}],"count":1}})");
	// FindPackage looks only at packages already in memory, so the check cannot load the mesh
	// itself.
	EXPECT_EQ(FindPackage(nullptr, TEXT("/Game/Tesku/Stool/SM_Stool")), nullptr) << "nothing is loaded for a tagged mesh";

	// Once loaded, the record gives the whole row.
	ASSERT_NE(LoadObject<UStaticMesh>(nullptr, TEXT("/Game/Tesku/Stool/SM_Stool.SM_Stool")), nullptr);
	GetMutableDefault<UTeskuProjectSettings>()->ContentRoot = TEXT("");
	EXPECT_EQ(Result(R"({"scope": "project"})"),
		R"({"ok":true,"result":{"scope":"project","content_root":"/Game/Tesku","assets":[{"asset_path":"/Game/Tesku/Stool/SM_Stool.SM_Stool",)"
		R"("asset_id":"stool-1","display_name":"Oak Stool","project_name":"","minted":true,"sim_ready":"visual_only","category":""}],"count":1}})");
}

TEST_F(FImportedAssetsToolTest, LevelScopeListsActorsOfImportedMeshesInMetres)
{
	UStaticMesh* Stool = SavedMesh(TEXT("/Game/Tesku/Stool/SM_Stool"), TEXT("stool-1"), TEXT("Oak Stool"));
	AStaticMeshActor* Up = Place(Stool, TEXT("StoolUp"));
	// Unreal units are centimetres: 250 here must come back as 2.5 in location_m.
	Up->SetActorLocation(FVector(0, 0, 250));
	Place(Stool, TEXT("StoolDown"));
	// This mesh has no Tesku record, so three placed actors give two rows.
	Place(NewMesh(TEXT("/Game/Props/SM_Crate"), FLooksShape::Stool()), TEXT("Crate"));
	// Upper case on purpose: the scope is accepted and comes back as "level".
	const FTeskuEnvelope Envelope = Run(R"({"scope": "LEVEL"})");
	ASSERT_TRUE(Envelope.Ok()) << Utf8(Envelope.ToString(false));
	const TSharedPtr<FJsonObject> Reply = Envelope.Body->GetObjectField(TEXT("result"));
	EXPECT_EQ(Utf8(Reply->GetStringField(TEXT("scope"))), "LEVEL");
	EXPECT_EQ(Reply->GetStringField(TEXT("level")), GEditor->GetEditorWorldContext().World()->GetPackage()->GetName());
	const TArray<TSharedPtr<FJsonValue>> Rows = Reply->GetArrayField(TEXT("assets"));
	ASSERT_EQ(Rows.Num(), 2);
	EXPECT_EQ(Reply->GetIntegerField(TEXT("count")), 2);
	TArray<FString> Paths;
	for (const TSharedPtr<FJsonValue>& Row : Rows)
	{
		const TSharedPtr<FJsonObject> Object = Row->AsObject();
		EXPECT_EQ(Utf8(Object->GetStringField(TEXT("asset_id"))), "stool-1");
		// Both rows share one mesh and asset id, so the actor path is what tells them apart; two
		// equal paths would leave Paths with one entry.
		Paths.AddUnique(Object->GetStringField(TEXT("actor_path")));
		// Rows are matched by actor name, so their order is left open.
		if (Object->GetStringField(TEXT("actor")) == TEXT("StoolUp"))
		{
			const TArray<TSharedPtr<FJsonValue>> Location = Object->GetArrayField(TEXT("location_m"));
			ASSERT_EQ(Location.Num(), 3);
			EXPECT_EQ(Location[0]->AsNumber(), 0.0);
			EXPECT_EQ(Location[1]->AsNumber(), 0.0);
			EXPECT_EQ(Location[2]->AsNumber(), 2.5);
		}
	}
	EXPECT_EQ(Paths.Num(), 2);

	// The registry keeps its commands across this restart, so the same command can be run again
	// with no editor world to list.
	UE::Editor::Shutdown();
	UE::Editor::Boot(EEditorBootMode::NoEditor);
	const FTeskuEnvelope NoLevel = Run(R"({"scope": "level"})");
	EXPECT_FALSE(NoLevel.Ok());
	EXPECT_NE(Utf8(NoLevel.ToString(false)).find("no_level"), std::string::npos);
}

TEST_F(FImportedAssetsToolTest, RegisteringTheLibraryTwiceAddsNothing)
{
	const int32 Before = FTeskuCommandRegistry::Get().Num();
	FTeskuEditorCommands::RegisterLibrary();
	EXPECT_EQ(FTeskuCommandRegistry::Get().Num(), Before);
	// The scope is valid, so the refusal comes from the unknown key x alone.
	const FTeskuEnvelope Unknown = Run(R"({"scope": "project", "x": 1})");
	EXPECT_FALSE(Unknown.Ok());
}
