// The fixture of the scene job suites: the generate tools' fixture (headless editor, fake service,
// a test key) with the scene commands registered, the fake studio holding the save-to project,
// a second origin for pictures and packages, fast run timings, and the import pipeline's mounts.
#pragma once

#include <condition_variable>
#include <mutex>
#include "Generate/GenerateToolTest.h"
#include "HAL/FileManager.h"
#include "GameplayTagsManager.h"
#include "GameplayTagsSettings.h"
#include "Http/TeskuRateLimiter.h"
#include "IImageWrapper.h"
#include "IImageWrapperModule.h"
#include "Misc/PackageName.h"
#include "Modules/ModuleManager.h"
#include "Scene/TeskuSceneCallGate.h"
#include "Scene/TeskuSceneJobs.h"
#include "Settings/TeskuProjectSettings.h"
#include "Studio/FakeFileOrigin.h"
#include "Testing/AssetRegistryTesting.h"
#include "Studio/FakeStudio.h"
#include "UsdFixtureFiles.h"

class FSceneJobTest : public FGenerateToolTest
{
protected:
	void SetUp() override
	{
		// Packages and registry entries of earlier tests must not look like earlier imports.
		UE::Testing::SetProjectDir(Project.Path());
		UE::Testing::UnloadPackages();
		UE::Testing::ResetInMemoryPackages();
		UE::Testing::ResetAssetRegistry();
		FGenerateToolTest::SetUp();
		ASSERT_NE(Files.Start(), 0);
		// A job makes a dozen calls; the shared limiter's pace is not what these suites test.
		FTeskuRateLimiter::Api().Configure(60000.0, 1000);
		FTeskuGenerateService::Get().Timings = FTeskuStudioTimings::Fast();
		PluginContent = Project.Path() + TEXT("/Plugins/Tesku/Content");
		IFileManager::Get().MakeDirectory(*PluginContent, true);
		FPackageName::RegisterMountPoint(TEXT("/Tesku/"), PluginContent);
		UE::Testing::RecreateDefaultObject(UTeskuProjectSettings::StaticClass());
		UE::Testing::RecreateDefaultObject(UGameplayTagsList::StaticClass());
		UGameplayTagsManager::Get().EditorRefreshGameplayTagTree();

		ProjectId = Fake.AddProject("Props");
		UseGenerateState(R"({"save_to_name": "Props", "save_to_graph_id": "root"})");
		UTeskuProjectUserState::Get()->SaveToProjectId = FString(ProjectId);
		FTeskuEditorCommands::RegisterScenes();
	}

	void TearDown() override
	{
		ReleaseHolds();
		FGenerateToolTest::TearDown();
		EXPECT_EQ(FTeskuSceneCallGate::InUse(), 0) << "every slot is given back";
		FTeskuRateLimiter::Api().Configure(FTeskuRateLimiter::DefaultPerMinute, FTeskuRateLimiter::DefaultBurst);
		FPackageName::UnRegisterMountPoint(TEXT("/Tesku/"), PluginContent);
		UE::Testing::RecreateDefaultObject(UTeskuProjectSettings::StaticClass());
		UE::Testing::UnloadPackages();
		UE::Testing::ResetInMemoryPackages();
		Files.Stop();
	}

	/** A PNG crop of one colour, Width x Height, in the test's Files folder; its full path. */
	std::string WriteCrop(const char* Name, int32 Width, int32 Height) const
	{
		TArray<FColor> Pixels;
		Pixels.Init(FColor(40, 90, 160, 255), Width * Height);
		IImageWrapperModule& Module = FModuleManager::LoadModuleChecked<IImageWrapperModule>(TEXT("ImageWrapper"));
		const TSharedPtr<IImageWrapper> Png = Module.CreateImageWrapper(EImageFormat::PNG);
		EXPECT_TRUE(Png->SetRaw(Pixels.GetData(), Pixels.Num() * 4ll, Width, Height, ERGBFormat::BGRA, 8));
		const TArray<uint8> Bytes = Png->GetCompressed();
		return WriteFile(Name, std::string(reinterpret_cast<const char*>(Bytes.GetData()), (size_t)Bytes.Num()));
	}

	/** The job of a command's answer, waited for until it has ended. */
	static TSharedRef<FTeskuJob> Finished(const TSharedPtr<FJsonObject>& Answer)
	{
		const TSharedPtr<FTeskuJob> Job = FTeskuJobManager::Get().Find(FTeskuParams::Str(Answer, TEXT("job_id"), FString()));
		check(Job.IsValid());
		const bool bEnded = UE::Testing::PumpUntil([&Job]() { return Job->bFinalized.load(); }, 60.0);
		EXPECT_TRUE(bEnded) << "the job never ended";
		return Job.ToSharedRef();
	}

	static TSharedRef<FTeskuJob> JobOf(const TSharedPtr<FJsonObject>& Answer)
	{
		const TSharedPtr<FTeskuJob> Job = FTeskuJobManager::Get().Find(FTeskuParams::Str(Answer, TEXT("job_id"), FString()));
		check(Job.IsValid());
		return Job.ToSharedRef();
	}

	static std::string Detail(const FTeskuJob& Job, const TCHAR* Key)
	{
		const TSharedPtr<FJsonValue> Value = Job.GetDetail(Key);
		return Value.IsValid() ? Utf8(Value->AsString()) : std::string("<none>");
	}

	static std::vector<std::string> Keys(const TSharedPtr<FJsonObject>& Object)
	{
		std::vector<std::string> Out;
		for (const TPair<FString, TSharedPtr<FJsonValue>>& Pair : Object->Values) { Out.push_back(Utf8(Pair.Key)); }
		return Out;
	}

	/** The API requests that change something (not GET), as "VERB /relative/path", in order. */
	std::vector<std::string> Changes() const
	{
		std::vector<std::string> Out;
		const std::string Root = FFakeService::ApiPath;
		for (const FFakeRequest& Request : Service.Requests())
		{
			if (Request.Verb == "GET" || Request.Path.rfind(Root, 0) != 0) { continue; }
			Out.push_back(Request.Verb + " " + Request.Path.substr(Root.size()));
		}
		return Out;
	}

	/** Requests of a verb and pattern under the API root. */
	std::vector<FFakeRequest> Seen(const char* Verb, const std::string& Pattern) const { return Service.Requests(Verb, FFakeStudio::Api(Pattern)); }

	/** From now on requests of the verb and pattern are held until ReleaseHolds, then answered
	 *  by Answer; HeldNow counts those waiting, MostHeld the most that ever waited at once. */
	void Hold(const char* Verb, const std::string& Pattern, FFakeHandler Answer)
	{
		{
			std::lock_guard<std::mutex> Guard(HoldMutex);
			bHolding = true;
		}
		Service.Route(Verb, FFakeStudio::Api(Pattern), [this, Answer = std::move(Answer)](const FFakeRequest& Request)
			{
				std::unique_lock<std::mutex> Lock(HoldMutex);
				++HeldNow;
				MostHeld = std::max(MostHeld, HeldNow);
				HoldChanged.notify_all();
				HoldChanged.wait(Lock, [this]() { return !bHolding; });
				--HeldNow;
				Lock.unlock();
				return Answer(Request);
			});
	}

	/** Waits (real time, generously) until Count requests are held. */
	bool WaitHeld(int Count)
	{
		std::unique_lock<std::mutex> Lock(HoldMutex);
		return HoldChanged.wait_for(Lock, std::chrono::seconds(60), [this, Count]() { return HeldNow >= Count; });
	}

	void ReleaseHolds()
	{
		std::lock_guard<std::mutex> Guard(HoldMutex);
		bHolding = false;
		HoldChanged.notify_all();
	}

	int MostHeldAtOnce()
	{
		std::lock_guard<std::mutex> Guard(HoldMutex);
		return MostHeld;
	}

	/** A package of one box, Size cm along X, as the service sends it; its bytes. */
	std::string BoxPackageBytes(const TCHAR* Stem, double Size, const char* Kind = nullptr) const
	{
		auto P = [](double X, double Y, double Z) { return "(" + std::to_string(X) + ", " + std::to_string(Y) + ", " + std::to_string(Z) + ")"; };
		auto Box = [&P](const char* Name, double X0, double Width)
		{
			return std::string("    def Mesh \"") + Name + "\"\n    {\n        int[] faceVertexCounts = [4, 4, 4, 4, 4, 4]\n"
				"        int[] faceVertexIndices = [0, 3, 2, 1, 4, 5, 6, 7, 0, 1, 5, 4, 2, 3, 7, 6, 0, 4, 7, 3, 1, 2, 6, 5]\n        point3f[] points = [" +
				P(X0, 0, 0) + ", " + P(X0 + Width, 0, 0) + ", " + P(X0 + Width, 40, 0) + ", " + P(X0, 40, 0) + ", " + P(X0, 0, 60) + ", " +
				P(X0 + Width, 0, 60) + ", " + P(X0 + Width, 40, 60) + ", " + P(X0, 40, 60) + "]\n    }\n";
		};
		std::string Body;
		if (Kind == nullptr)
		{
			Body = Box("Body", 0, Size);
		}
		else
		{
			// Two entities side by side under an assembly root.
			Body = "    def Xform \"Left\"\n    {\n" + Box("Top", 0, Size) + "    }\n    def Xform \"Right\"\n    {\n" + Box("Seat", 300, Size) + "    }\n";
		}
		const std::string Root = Kind == nullptr ? "def Xform \"Chair\"\n{\n" : std::string("def Xform \"Chair\" (\n    kind = \"") + Kind + "\"\n)\n{\n";
		IFileManager::Get().MakeDirectory(*(Project.Path() + TEXT("/Packages")), true);
		const FString Path = WriteUsdFixture(Project.Path() + TEXT("/Packages"), Stem,
			"#usda 1.0\n(\n    defaultPrim = \"Chair\"\n    upAxis = \"Z\"\n    metersPerUnit = 0.01\n)\n" + Root + Body + "}\n", EUsdFixtureForm::Package);
		TArray<uint8> Bytes;
		EXPECT_TRUE(FFileHelper::LoadFileToArray(Bytes, *Path)) << "the fixture parses";
		return std::string(reinterpret_cast<const char*>(Bytes.GetData()), (size_t)Bytes.Num());
	}

	/** The asset as the service lists it once minted (or still in progress), its package on the file origin. */
	void ServeAsset(const std::string& AssetId, const std::string& PackageBytes, bool bMinted)
	{
		const std::string Url = Files.Put(AssetId + ".usdz", PackageBytes);
		Fake.SetAsset(AssetId, "{\"id\":\"" + AssetId + "\",\"enriched_status\":\"" + (bMinted ? "succeeded" : "in_progress") + "\",\"" +
			(bMinted ? "usdz" : "basic_usdz") + "\":{\"download_url\":\"" + Url + "\"}}");
	}

	FFakeStudio Fake{Service};
	FFakeFileOrigin Files;
	std::string ProjectId;
	FString PluginContent;

	std::mutex HoldMutex;
	std::condition_variable HoldChanged;
	bool bHolding = false;
	int HeldNow = 0;
	int MostHeld = 0;
};
