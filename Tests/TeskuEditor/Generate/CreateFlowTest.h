// The fixture of the Create suites that go all the way: the generate tools over the fake studio, a
// second origin for pictures and packages, the editor's own import callback over real packages, and
// helpers that read what callers read (job snapshots, generate_state, the state files, the log).
#pragma once

#include <filesystem>
#include "GenerateToolTest.h"

#include "Api/TeskuStudioTimings.h"
#include "FakeAccountEndpoints.h"
#include "GameplayTagsManager.h"
#include "GameplayTagsSettings.h"
#include "Http/TeskuRateLimiter.h"
#include "Misc/PackageName.h"
#include "Settings/TeskuProjectSettings.h"
#include "Testing/AssetRegistryTesting.h"
#include "Studio/FakeFileOrigin.h"
#include "Studio/FakeStudio.h"
#include "UsdFixtureFiles.h"

class FCreateFlowTest : public FGenerateToolTest
{
protected:
	void SetUp() override
	{
		FGenerateToolTest::SetUp();
		ASSERT_NE(Files.Start(), 0);
		// Each test imports into a project of its own: nothing of an earlier test's assets is found.
		ForgetAssets();
		for (const TSharedRef<FTeskuJob>& Job : FTeskuJobManager::Get().List(false)) { EarlierJobs.Add(Job->Id); }
		// The import builds its materials from the plug-in's masters, made under /Tesku on first use.
		PluginContent = Project.Path() + TEXT("/Plugins/Tesku/Content");
		std::filesystem::create_directories(std::filesystem::path(Utf8(PluginContent)));
		FPackageName::RegisterMountPoint(TEXT("/Tesku/"), PluginContent);
		UE::Testing::RecreateDefaultObject(UTeskuProjectSettings::StaticClass());
		UE::Testing::RecreateDefaultObject(UGameplayTagsList::StaticClass());
		UGameplayTagsManager::Get().EditorRefreshGameplayTagTree();
		FTeskuRateLimiter::Api().Configure(60000.0, 1000);
		FakeAccount::RouteCredits(Service, FFakeResponse::Json(200, FakeAccount::CreditsBody(1000)));
		FTeskuGenerateService::Get().Timings = FTeskuStudioTimings::Fast();
	}

	void TearDown() override
	{
		FGenerateToolTest::TearDown();
		ForgetAssets();
		FTeskuGenerateService::Get().Timings = FTeskuStudioTimings();
		FTeskuGenerateService::DefaultProjectNodeLimit = 500;
		FTeskuGenerateService::bTestDefaultOnFirstOpen = false;
		FTeskuRateLimiter::Api().Configure(FTeskuRateLimiter::DefaultPerMinute, FTeskuRateLimiter::DefaultBurst);
		FPackageName::UnRegisterMountPoint(TEXT("/Tesku/"), PluginContent);
		UE::Testing::RecreateDefaultObject(UTeskuProjectSettings::StaticClass());
		Files.Stop();
	}

	static void ForgetAssets()
	{
		UE::Testing::UnloadPackages();
		UE::Testing::ResetInMemoryPackages();
		UE::Testing::ResetAssetRegistry();
	}

	/** The jobs of that kind this test started, oldest first. */
	std::vector<TSharedRef<FTeskuJob>> JobsOfKind(const TCHAR* Kind) const
	{
		std::vector<TSharedRef<FTeskuJob>> Out;
		for (const TSharedRef<FTeskuJob>& Job : FTeskuJobManager::Get().List(false))
		{
			if (Job->Kind == Kind && !EarlierJobs.Contains(Job->Id)) { Out.push_back(Job); }
		}
		return Out;
	}

	/** A project on the service, listed and chosen under Save to as a user does; the log is then emptied. */
	std::string ChooseProject(const std::string& Name)
	{
		const std::string Id = Fake.AddProject(Name);
		Finish(Ok(TEXT("list_studio_projects")));
		Ok(TEXT("set_save_project"), "{\"project_id\": \"" + Id + "\"}");
		Service.ClearRequests();
		return Id;
	}

	/** The job a tool answered, once it has ended (pumping the editor, which runs the import). */
	static TSharedRef<FTeskuJob> Finish(const TSharedPtr<FJsonObject>& Answer)
	{
		const TSharedPtr<FTeskuJob> Job = FTeskuJobManager::Get().Find(FTeskuParams::Str(Answer, TEXT("job_id"), FString()));
		EXPECT_TRUE(Job.IsValid()) << "no job in " << JsonText(Answer);
		check(Job.IsValid());
		EXPECT_TRUE(UE::Testing::PumpUntil([&Job]() { return Job->bFinalized.load(); }, 60.0)) << Utf8(Job->Kind) << " never ended";
		return Job.ToSharedRef();
	}

	/** Every job of the manager, and what their ends start, has ended. */
	static void SettleJobs()
	{
		EXPECT_TRUE(UE::Testing::PumpUntil([]()
			{
				for (const TSharedRef<FTeskuJob>& Job : FTeskuJobManager::Get().List(false))
				{
					if (!Job->bFinalized.load()) { return false; }
				}
				return true;
			},
			60.0));
	}

	static std::string Status(const FTeskuJob& Job) { return Utf8(Job.Snapshot(-1, false)->GetStringField(TEXT("status"))); }

	static std::string Warnings(const FTeskuJob& Job)
	{
		TArray<FTeskuJobLogEntry> Entries;
		Job.LogSince(0, Entries);
		std::string Out;
		for (const FTeskuJobLogEntry& Entry : Entries)
		{
			if (Entry.Level == ETeskuJobLogLevel::Warning) { Out += Utf8(Entry.Message) + "\n"; }
		}
		return Out;
	}

	static TSharedPtr<FJsonObject> GenerateState() { return Ok(TEXT("generate_state")); }

	/** Bytes that start as a PNG file does. */
	static std::string Png(size_t Size = 64)
	{
		std::string Bytes = "\x89PNG\r\n\x1a\n";
		Bytes.resize(std::max(Size, Bytes.size()), 'p');
		return Bytes;
	}

	/** The next image run makes this image asset, its picture served by the file origin. */
	void ScriptImage(const std::string& AssetId) { Fake.ScriptImageRun(AssetId, Files.Put(AssetId + ".png", Png())); }

	/** A package of one box under a root prim; with physics it reads as sim-ready once imported. */
	std::string PackageBytes(bool bPhysics)
	{
		const std::string Schemas = bPhysics ? "(\n    prepend apiSchemas = [\"PhysicsRigidBodyAPI\", \"PhysicsMassAPI\"]\n)\n" : "\n";
		const std::string Collider = bPhysics ? "(\n        prepend apiSchemas = [\"PhysicsCollisionAPI\"]\n    )\n" : "\n";
		const std::string Usda = "#usda 1.0\n(\n    defaultPrim = \"Idol\"\n    upAxis = \"Z\"\n    metersPerUnit = 0.01\n)\ndef Xform \"Idol\" " + Schemas +
			"{\n" + (bPhysics ? "    float physics:mass = 4\n" : "") + "    def Mesh \"Body\" " + Collider +
			"    {\n"
			"        int[] faceVertexCounts = [4, 4, 4, 4, 4, 4]\n"
			"        int[] faceVertexIndices = [0, 3, 2, 1, 4, 5, 6, 7, 0, 1, 5, 4, 2, 3, 7, 6, 0, 4, 7, 3, 1, 2, 6, 5]\n"
			"        point3f[] points = [(0, 0, 0), (40, 0, 0), (40, 40, 0), (0, 40, 0), (0, 0, 40), (40, 0, 40), (40, 40, 40), (0, 40, 40)]\n"
			"    }\n}\n";
		std::filesystem::create_directories(std::filesystem::path(Utf8(Project.Path() + TEXT("/Fixtures"))));
		const FString Path = WriteUsdFixture(Project.Path() + TEXT("/Fixtures"), FString::Printf(TEXT("pkg%d"), NextPackage++), Usda, EUsdFixtureForm::Package);
		TArray<uint8> Bytes;
		EXPECT_TRUE(FFileHelper::LoadFileToArray(Bytes, *Path)) << "the fixture is written";
		return std::string(reinterpret_cast<const char*>(Bytes.GetData()), Bytes.Num());
	}

	/** The mesh and PBR runs succeed with these outputs; the PBR asset offers its package
	 *  (minted, or only the basic early copy) from the file origin. */
	void ScriptCreate(const std::string& Mesh, const std::string& Pbr, bool bMinted)
	{
		FFakeStudio::FRunScript MeshRun;
		MeshRun.OutputAssetId = Mesh;
		Fake.ScriptNextRun(MeshRun);
		FFakeStudio::FRunScript PbrRun;
		PbrRun.OutputAssetId = Pbr;
		Fake.ScriptNextRun(PbrRun);
		const std::string Url = Files.Put(Pbr + ".usdz", PackageBytes(bMinted));
		Fake.SetAsset(Pbr, AssetJson(Pbr, bMinted, Url));
	}

	static std::string AssetJson(const std::string& Id, bool bMinted, const std::string& Url)
	{
		return "{\"id\":\"" + Id + "\",\"enriched_status\":\"" + (bMinted ? "succeeded" : "in_progress") + "\",\"" + (bMinted ? "usdz" : "basic_usdz") +
			"\":{\"download_url\":\"" + Url + "\"}}";
	}

	/** "VERB /path" of every request under the API root, ids kept. */
	std::vector<std::string> Trail() const
	{
		std::vector<std::string> Out;
		const std::string Root = FFakeService::ApiPath;
		for (const FFakeRequest& Request : Service.Requests())
		{
			if (Request.Path.rfind(Root, 0) != 0) { continue; }
			Out.push_back(Request.Verb + " " + Request.Path.substr(Root.size()));
		}
		return Out;
	}

	/** The requests that change the graph or start runs, in order: what a run spends and builds. */
	std::vector<std::string> Writes() const
	{
		std::vector<std::string> Out;
		for (const std::string& Step : Trail())
		{
			if (Step.rfind("GET ", 0) != 0) { Out.push_back(Step); }
		}
		return Out;
	}

	std::vector<FFakeRequest> Seen(std::string_view Verb, const std::string& Pattern) const { return Service.Requests(Verb, FFakeStudio::Api(Pattern)); }

	static TSharedPtr<FJsonObject> BodyOf(const FFakeRequest& Request) { return Json(Request.Body); }

	FFakeStudio Fake{Service};
	FFakeFileOrigin Files;
	FString PluginContent;
	int32 NextPackage = 1;
	TSet<FString> EarlierJobs;
};
