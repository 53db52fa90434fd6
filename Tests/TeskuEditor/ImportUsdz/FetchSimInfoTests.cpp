// fetch_sim_info against the fake service: early copies re-imported in place from the minted
// package (one download for every object of the asset), minted local copies used without asking,
// assets still minting listed, and nothing to fetch once done.
#include "ImportUsdzTestSupport.h"

#include "Commands/TeskuCommandRegistry.h"
#include "Dom/JsonObject.h"
#include "Dom/JsonValue.h"
#include "Components/StaticMeshComponent.h"
#include "Engine/StaticMesh.h"
#include "Engine/StaticMeshActor.h"
#include "FakeService.h"
#include "HAL/FileManager.h"
#include "Jobs/TeskuJob.h"
#include "Jobs/TeskuJobManager.h"
#include "Library/FakeLibrary.h"
#include "Misc/FileHelper.h"
#include "Misc/Paths.h"
#include "Serialization/JsonSerializer.h"
#include "Settings/TeskuConfig.h"
#include "TeskuAssetUserData.h"
#include "TeskuEditorCommands.h"
#include "TeskuTestHelpers.h"
#include "Testing/EngineLoopTesting.h"

// Runs the real command and job manager against a service inside the test process. Configuration,
// command registry and job list are shared by the whole process, so SetUp and TearDown have to
// leave them as clean for the next test as they found them.
class FFetchSimInfoTest : public FImportUsdzTest
{
protected:
	void SetUp() override
	{
		FImportUsdzTest::SetUp();
		ASSERT_NE(Service.Start(), 0);
		// Cache and downloads go below the test's project folder, so no copy from another run can
		// satisfy a fetch. One test puts a file under Fetched itself and depends on this path.
		FTeskuConfig::SetRuntimeOverrides({{TEXT("api_key"), TEXT("qoj_test_0123456789abcdef0123456789abcdef")},
			{TEXT("api_endpoint"), FString(Service.ApiRoot().c_str())}, {TEXT("cache_dir"), Project.Path() + TEXT("/Cache")},
			{TEXT("downloads_dir"), Project.Path() + TEXT("/Fetched")}});
		// Emptied first, so that the sim info commands registered next are the only ones Run can
		// reach.
		FTeskuCommandRegistry::Get().Reset();
		FTeskuEditorCommands::RegisterSimInfo();
	}

	void TearDown() override
	{
		// Jobs are cancelled and then waited for before the service stops and the overrides go,
		// since a job still running would use both.
		for (const TSharedRef<FTeskuJob>& Job : FTeskuJobManager::Get().List(true)) { FTeskuJobManager::Get().Cancel(Job->Id); }
		EXPECT_TRUE(UE::Testing::PumpUntil([]() { return FTeskuJobManager::Get().List(true).Num() == 0; }, 30.0));
		Service.Stop();
		FTeskuConfig::ClearRuntimeOverrides();
		FTeskuCommandRegistry::Get().Reset();
		FImportUsdzTest::TearDown();
	}

	/** The minted package of a stool 45 cm tall whose enrichment names it and its density. */
	std::string MintedStool()
	{
		// A closed box of 30 by 30 by 45 units at a hundredth of a metre each. Its height differs
		// from the size given for the early copy, so the bounds of a mesh tell which package it
		// was built from.
		const FString Path = Package(TEXT("minted-stool"),
			"#usda 1.0\n(\n    defaultPrim = \"Stool\"\n    upAxis = \"Z\"\n    metersPerUnit = 0.01\n)\ndef Xform \"Stool\" (\n    customData = {\n"
			"        dictionary quorvane = {\n            dictionary enrichment = {\n                string display_name = \"Milking Stool\"\n"
			"                dictionary physics = {\n                    double density_kg_per_m3 = 700\n                }\n            }\n        }\n    }\n)\n{\n"
			"    def Mesh \"Body\"\n    {\n        int[] faceVertexCounts = [4, 4, 4, 4, 4, 4]\n"
			"        int[] faceVertexIndices = [0, 3, 2, 1, 4, 5, 6, 7, 0, 1, 5, 4, 2, 3, 7, 6, 0, 4, 7, 3, 1, 2, 6, 5]\n"
			"        point3f[] points = [(0, 0, 0), (30, 0, 0), (30, 30, 0), (0, 30, 0), (0, 0, 45), (30, 0, 45), (30, 30, 45), (0, 30, 45)]\n    }\n}\n");
		TArray<uint8> Bytes;
		EXPECT_TRUE(FFileHelper::LoadFileToArray(Bytes, *Path));
		// The length is passed because package bytes may contain zeros, at which a plain C string
		// would end.
		return std::string((const char*)Bytes.GetData(), Bytes.Num());
	}

	/** The early copy of the stool, imported unminted and shown by two actors. */
	UStaticMesh* EarlyStool()
	{
		auto Early = Import(BoxPackage(TEXT("early-stool"), "Stool", 20.0), Options(TEXT("stool-1")));
		EXPECT_TRUE(Early.HasValue());
		// FindObject only finds what is already in memory, so this also shows that the import left
		// the mesh loaded under its expected path.
		UStaticMesh* Mesh = FindObject<UStaticMesh>(nullptr, TEXT("/Game/Tesku/P/Stool/SM_Stool.SM_Stool"));
		EXPECT_NE(Mesh, nullptr);
		// The tests depend on this: a mesh already marked as minted would leave the command
		// nothing to fetch.
		if (Mesh) { EXPECT_FALSE(Mesh->GetAssetUserData<UTeskuAssetUserData>()->bMinted); }
		return Mesh;
	}

	// The file is served whatever the status, so when no request for it arrives the command chose
	// not to ask.
	void ServeAsset(const char* Id, const char* Status, const std::string& File)
	{
		FFakeLibraryAsset Asset;
		Asset.Id = Id;
		Asset.Name = "Stool";
		Asset.ExtraJson = std::string("\"enriched_status\":\"") + Status + "\"";
		Asset.Files = {{"usdz", Library.ServeFile(File, MintedStool()), ""}};
		Library.AddAsset(Asset);
	}

	static TSharedPtr<FJsonObject> Json(const char* Text)
	{
		TSharedPtr<FJsonObject> Object;
		EXPECT_TRUE(FJsonSerializer::Deserialize(TJsonReaderFactory<>::Create(FString(UTF8_TO_TCHAR(Text))), Object));
		return Object;
	}

	static FTeskuEnvelope Run(const char* Params)
	{
		return FTeskuCommandRegistry::Get().Execute(FName(TEXT("fetch_sim_info")), Json(Params), ETeskuScope::Local, 10.0);
	}

	// Takes the reply that started a job and runs the loop until the job has ended. It returns
	// null on failure, because the ASSERT macros need a function returning void; callers assert on
	// the result.
	static TSharedPtr<FTeskuJob> Finished(const FTeskuEnvelope& Started)
	{
		EXPECT_EQ(Started.StatusCode, 200) << Utf8(Started.ToString(false));
		if (Started.StatusCode != 200) { return nullptr; }
		const TSharedPtr<FJsonObject> Reply = Started.Body->GetObjectField(TEXT("result"));
		EXPECT_TRUE(Reply->HasField(TEXT("job")));
		const TSharedPtr<FTeskuJob> Job = FTeskuJobManager::Get().Find(Reply->GetStringField(TEXT("job_id")));
		EXPECT_TRUE(Job.IsValid());
		if (!Job.IsValid()) { return nullptr; }
		// Waits for bFinalized, not for a final status, so the result and error are read only once
		// the manager is done with the job.
		EXPECT_TRUE(UE::Testing::PumpUntil([&Job]() { return Job->bFinalized.load(); }, 60.0));
		return Job;
	}

	static std::string Text(const TSharedPtr<FJsonValue>& Value)
	{
		FString Out;
		FJsonSerializer::Serialize(Value, FString(), TJsonWriterFactory<TCHAR, TCondensedJsonPrintPolicy<TCHAR>>::Create(&Out));
		return Utf8(Out);
	}

	// Compared as the whole envelope, so a change to the code, the wording or the order of the
	// fields shows up.
	static constexpr const char* NothingToFetch =
		R"({"ok":false,"error":{"code":"nothing_to_fetch","message":"Nothing to fetch: the objects already have their sim-ready information, or weren't imported from a Tesku asset."}})";

	// Has to be declared before Library, which is constructed with a reference to it; members are
	// constructed in the order of declaration and destroyed in reverse.
	FFakeService Service;
	FFakeLibrary Library{Service};
};

TEST_F(FFetchSimInfoTest, TwoActorsOfOneMeshShareOneDownloadAndKeepTheirMesh)
{
	UStaticMesh* Mesh = EarlyStool();
	ASSERT_NE(Mesh, nullptr);
	AStaticMeshActor* First = Place(Mesh, TEXT("Stool A"));
	Place(Mesh, TEXT("Stool B"));
	ServeAsset("stool-1", "succeeded", "model.usdz");

	// Two actors, one mesh and one asset id: the result should count two objects but name one
	// asset path and cause one file request.
	const TSharedPtr<FTeskuJob> Job = Finished(Run(R"({"actors": ["Stool A", "Stool B"]})"));
	ASSERT_TRUE(Job.IsValid());
	ASSERT_EQ(Job->GetStatus(), ETeskuJobStatus::Succeeded) << Utf8(Job->GetError().Message);
	EXPECT_EQ(Utf8(Job->Kind), "sim_info_fetch");
	EXPECT_EQ(Text(Job->Params->TryGetField(TEXT("objects"))), R"(["Stool A","Stool B"])");
	const TSharedPtr<FJsonObject> Result = Job->GetResult();
	EXPECT_EQ(Text(Result->TryGetField(TEXT("updated"))), R"(["Stool A","Stool B"])");
	EXPECT_EQ(Text(Result->TryGetField(TEXT("not_minted"))), "{}");
	EXPECT_EQ(Utf8(Result->GetStringField(TEXT("message"))), "Sim-ready information added to 2 object(s).");
	EXPECT_EQ(Text(Result->TryGetField(TEXT("asset_paths"))), R"(["/Game/Tesku/P/Stool/SM_Stool.SM_Stool"])");
	EXPECT_EQ(Library.FileRequests("model.usdz"), 1);

	// The same mesh object, now minted from the downloaded package, still on the actor.
	EXPECT_EQ(FindObject<UStaticMesh>(nullptr, TEXT("/Game/Tesku/P/Stool/SM_Stool.SM_Stool")), Mesh);
	EXPECT_EQ(First->GetStaticMeshComponent()->GetStaticMesh(), Mesh);
	const UTeskuAssetUserData* Record = Mesh->GetAssetUserData<UTeskuAssetUserData>();
	EXPECT_TRUE(Record->bMinted);
	EXPECT_EQ(Utf8(Record->DisplayName), "Milking Stool");
	// The record points at the fetched copy below the downloads folder, no longer at the package
	// of the early import.
	EXPECT_TRUE(Record->Lineage.SourceUsdzPath.Contains(TEXT("/SimInfo/"))) << Utf8(Record->Lineage.SourceUsdzPath);
	// The height is that of the minted package, so the geometry was rebuilt and not just the
	// record.
	EXPECT_NEAR(Mesh->GetBoundingBox().GetSize().Z, 45.0, 0.01);

	// The mesh is now marked as minted, so the same request finds no target left and starts no
	// job.
	EXPECT_EQ(Utf8(Run(R"({"actors": ["Stool A", "Stool B"]})").ToString(false)), NothingToFetch);
}

TEST_F(FFetchSimInfoTest, AnAssetStillMintingIsListedWithoutADownload)
{
	ASSERT_NE(EarlyStool(), nullptr);
	ServeAsset("stool-1", "in_progress", "model.usdz");
	// Names the asset by its package path, without the object name after a dot, and through the
	// single asset_path parameter.
	const TSharedPtr<FTeskuJob> Job = Finished(Run(R"({"asset_path": "/Game/Tesku/P/Stool/SM_Stool"})"));
	ASSERT_TRUE(Job.IsValid());
	// An asset that isn't ready is an outcome and not an error: the job succeeds, and the
	// service's "in_progress" is reported as "minting".
	ASSERT_EQ(Job->GetStatus(), ETeskuJobStatus::Succeeded) << Utf8(Job->GetError().Message);
	EXPECT_EQ(Text(Job->GetResult()->TryGetField(TEXT("updated"))), "[]");
	EXPECT_EQ(Text(Job->GetResult()->TryGetField(TEXT("not_minted"))), R"({"stool-1":"minting"})");
	EXPECT_EQ(Utf8(Job->GetResult()->GetStringField(TEXT("message"))), "Sim-ready information added to 0 object(s). 1 asset(s) aren't minted yet.");
	EXPECT_EQ(Library.FileRequests("model.usdz"), 0);
}

TEST_F(FFetchSimInfoTest, AMintedCopyInTheSimInfoFolderIsUsedWithoutAnyRequest)
{
	UStaticMesh* Mesh = EarlyStool();
	ASSERT_NE(Mesh, nullptr);
	// The place the command looks in before asking: the downloads folder, then SimInfo, then the
	// asset id. No asset is served in this test, so a download could not stand in for the local
	// copy.
	const FString Folder = Project.Path() + TEXT("/Fetched/SimInfo/stool-1");
	ASSERT_TRUE(IFileManager::Get().MakeDirectory(*Folder, true));
	const std::string Bytes = MintedStool();
	const TArray<uint8> Data((const uint8*)Bytes.data(), (int32)Bytes.size());
	ASSERT_TRUE(FFileHelper::SaveArrayToFile(Data, *(Folder + TEXT("/model.usdz"))));
	// Drops what was recorded so far, so the count below covers this command alone.
	Service.ClearRequests();

	const TSharedPtr<FTeskuJob> Job = Finished(Run(R"({"asset_paths": ["/Game/Tesku/P/Stool/SM_Stool"]})"));
	ASSERT_TRUE(Job.IsValid());
	ASSERT_EQ(Job->GetStatus(), ETeskuJobStatus::Succeeded) << Utf8(Job->GetError().Message);
	EXPECT_EQ(Service.Count(), 0u);
	EXPECT_TRUE(Mesh->GetAssetUserData<UTeskuAssetUserData>()->bMinted);
}

TEST_F(FFetchSimInfoTest, NothingToFetchWithoutUnmintedTargetsAndTheKeyComesFirst)
{
	EXPECT_EQ(Utf8(Run("{}").ToString(false)), NothingToFetch) << "nothing selected";
	EXPECT_EQ(Utf8(Run(R"({"asset_paths": ["/Engine/BasicShapes/Cube.Cube"]})").ToString(false)), NothingToFetch) << "no record";
	FTeskuConfig::SetRuntimeOverrides({{TEXT("api_key"), TEXT("")}});
	// The same empty parameters gave nothing_to_fetch above and give auth now, so the key is
	// checked before the targets are looked at.
	EXPECT_EQ(Utf8(Run("{}").Body->GetObjectField(TEXT("error"))->GetStringField(TEXT("code"))), "auth");
	// Holds for all three calls: each was refused before anything was sent.
	EXPECT_EQ(Service.Count(), 0u);
}
