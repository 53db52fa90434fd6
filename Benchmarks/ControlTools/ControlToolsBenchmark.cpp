// The control tools at scale, driven through the registry as an agent drives them: list_actors
// (the default page, a label filter, a folder filter with bounds) and set_folder of 500 actors on a
// level of 20,000 actors, then list_assets with a tag filter over 50,000 registry records. Prints
// the time of each call and the memory high-water mark; each list_assets beside its goal and the
// registry's own tag query measured in the same run, and the longest game-thread stall of the calls.
#include "AssetRegistry/IAssetRegistry.h"
#include "BenchmarkClock.h"
#include "BenchmarkStallMeter.h"
#include "Commands/TeskuCommandRegistry.h"
#include "Commands/TeskuControlTools.h"
#include "Commands/TeskuRunInTransaction.h"
#include "CoreMinimal.h"
#include "Dom/JsonObject.h"
#include "Editor.h"
#include "Editor/EditorBoot.h"
#include "Components/StaticMeshComponent.h"
#include "EditorAssetSubsystem.h"
#include "Engine/StaticMesh.h"
#include "Engine/StaticMeshActor.h"
#include "Engine/World.h"
#include "Search/TeskuRegistryTagIndex.h"
#include "Search/TeskuSearchIndex.h"
#include "Misc/Guid.h"
#include "Serialization/JsonReader.h"
#include "Serialization/JsonSerializer.h"
#include "Testing/PathsTesting.h"
#include "UObject/Package.h"

#include <cstdio>
#include <filesystem>
#include <string>

namespace
{
	// Labels run from Prop_00000 to Prop_19999. The set_folder references below reach 10000 + 499
	// * 7 = 13493, so they all name spawned actors as long as this count stays above that.
	constexpr int32 ActorCount = 20000;
	constexpr int32 FolderReferences = 500;
	constexpr int32 RecordCount = 50000;

	TSharedPtr<FJsonObject> ParseParams(const std::string& Text)
	{
		TSharedPtr<FJsonObject> Object;
		FJsonSerializer::Deserialize(TJsonReaderFactory<>::Create(FString(UTF8_TO_TCHAR(Text.c_str()))), Object);
		return Object;
	}

	// One meter, built on first use, is shared by every Time call, so the Print at the end of main
	// covers them together. The setup loops and the reference query do not pass through it.
	UE::Benchmarks::FStallMeter& Meter()
	{
		static UE::Benchmarks::FStallMeter Instance;
		return Instance;
	}

	/** Times the command; answers its wall time in seconds. */
	double Time(const char* What, const TCHAR* Command, const std::string& Params)
	{
		const TSharedPtr<FJsonObject> Parsed = ParseParams(Params);
		// The clock starts after the JSON text is parsed, so parsing is left out of the time.
		const double Start = UE::Benchmarks::NowSeconds();
		const FTeskuEnvelope Envelope = Meter().Measure(What, [&] { return FTeskuCommandRegistry::Get().Execute(FName(Command), Parsed, ETeskuScope::Local, 600.0); });
		const double Seconds = UE::Benchmarks::NowSeconds() - Start;
		// Stays -1 when the answer holds no result object or no numeric total, so a row with
		// "total -1" means no count came back, not an empty match.
		double Total = -1;
		const TSharedPtr<FJsonObject>* Result = nullptr;
		if (Envelope.Body->TryGetObjectField(TEXT("result"), Result)) { (*Result)->TryGetNumberField(TEXT("total"), Total); }
		std::printf("%-52s %9.3f ms  %s  total %.0f  peak memory %7.1f MiB\n", What, Seconds * 1000.0, Envelope.Ok() ? "ok  " : "FAIL", Total,
			UE::Benchmarks::PeakMiB());
		return Seconds;
	}

	// The limit is inclusive: 0.1 s, or 100 ms, still counts as met. The reference is printed for
	// comparison and plays no part in the verdict.
	void Goal(const char* What, double Seconds, double ReferenceSeconds)
	{
		std::printf("  %-50s %9.3f ms  goal <= 100 ms  %s;  reference: the registry's tag query %.3f ms\n", What, Seconds * 1000.0,
			Seconds <= 0.1 ? "met" : "MISSED", ReferenceSeconds * 1000.0);
	}

	UWorld* World() { return GEditor->GetEditorWorldContext().World(); }
}

int main()
{
	const std::filesystem::path Project = std::filesystem::temp_directory_path() / ("control-bench-" + FGuid::NewGuid().ToString().ToUtf8());
	std::filesystem::create_directories(Project / "Content");
	UE::Testing::SetProjectDir(FString(Project.string()));
	UE::Editor::Boot(EEditorBootMode::HeadlessEditor);
	FTeskuCommandRegistry::Get().SetUndoHook(&RunInTransaction);
	RegisterActorTools();
	RegisterAssetTools();
	RegisterMaterialTools();

	UStaticMesh* Cube = LoadObject<UStaticMesh>(nullptr, TEXT("/Engine/BasicShapes/Cube.Cube"));
	double Start = UE::Benchmarks::NowSeconds();
	for (int32 Index = 0; Index < ActorCount; ++Index)
	{
		// Integer division and remainder lay the actors on a grid of 200 columns and 100 rows, 100
		// units apart. Index 4321 gives column 121 and row 21, so X 12100 and Y 2100, and no two
		// actors share a spot.
		AStaticMeshActor* Actor = World()->SpawnActor<AStaticMeshActor>(FVector(Index % 200 * 100.0, Index / 200 * 100.0, 0.0), FRotator::ZeroRotator);
		Actor->SetActorLabel(FString::Printf(TEXT("Prop_%05d"), Index));
		Actor->GetStaticMeshComponent()->SetStaticMesh(Cube);
		// Every tenth actor goes in the folder, 2,000 in all, which stays below the limit of 5000
		// in the folder query.
		if (Index % 10 == 0) { Actor->SetFolderPath(TEXT("Props/Kitchen")); }
	}
	std::printf("%-52s %9.3f ms\n", "spawn 20,000 actors (setup)", (UE::Benchmarks::NowSeconds() - Start) * 1000.0);

	Time("list_actors (first 500)", TEXT("list_actors"), "{}");
	// The five-digit padding makes this text fit exactly ten labels, Prop_19990 to Prop_19999;
	// Prop_01999 does not contain it.
	Time("list_actors name_contains \"_1999\"", TEXT("list_actors"), R"({"name_contains": "_1999"})");
	Time("list_actors folder Props with bbox (limit 5000)", TEXT("list_actors"), R"({"folder": "Props", "bbox": true, "limit": 5000})");
	std::string References = "{\"folder\": \"Props/Moved\", \"actors\": [";
	for (int32 Index = 0; Index < FolderReferences; ++Index)
	{
		// Numbers start at 10000 so that the unpadded to_string matches the five-digit labels. The
		// step of 7 scatters the picks, and every tenth one (10000, 10070 and so on) is an actor
		// that already sits in Props/Kitchen.
		References += (Index ? ", \"Prop_" : "\"Prop_") + std::to_string(10000 + Index * 7) + "\"";
	}
	References += "]}";
	Time("set_folder of 500 references (one undo step)", TEXT("set_folder"), References);

	Start = UE::Benchmarks::NowSeconds();
	UEditorAssetSubsystem* Assets = UEditorAssetSubsystem::Get();
	// As at editor start-up: only registered metadata keys reach the registry, and the tag index
	// follows the registry from then on.
	FTeskuSearchIndex::RegisterTags();
	FTeskuRegistryTagIndex::Get().Start();
	for (int32 Index = 0; Index < RecordCount; ++Index)
	{
		const FString Name = FString::Printf(TEXT("SM_Asset_%05d"), Index);
		UPackage* Package = CreatePackage(*FString::Printf(TEXT("/Game/Tesku/Bench/%s"), *Name));
		// RF_Standalone keeps each mesh alive through garbage collection although nothing here
		// holds a reference to it. The meshes get no geometry and are not saved; only their
		// records matter.
		UStaticMesh* Mesh = NewObject<UStaticMesh>(Package, FName(*Name), RF_Public | RF_Standalone);
		Assets->SetMetadataTag(Mesh, TEXT("TeskuAssetId"), FString::Printf(TEXT("id-%d"), Index));
		// Indices 0, 25, 50 and so on become chairs: 2,000 of the 50,000 records.
		Assets->SetMetadataTag(Mesh, TEXT("TeskuCategory"), Index % 25 == 0 ? TEXT("chair") : TEXT("table"));
		// 16,667 records get the wood list. Oak is one entry inside the value, so the later query
		// for it cannot be met by comparing whole strings.
		Assets->SetMetadataTag(Mesh, TEXT("TeskuTags"), Index % 3 == 0 ? TEXT("wood, oak, brown") : TEXT("metal, steel"));
		// Announced only once the tags are set, so that the record is registered with them.
		IAssetRegistry::GetChecked().AssetCreated(Mesh);
	}
	std::printf("%-52s %9.3f ms\n", "register 50,000 assets with tags (setup)", (UE::Benchmarks::NowSeconds() - Start) * 1000.0);
	// The reference: the registry's own query for one tag value, as the engine offers it.
	TArray<FAssetData> ByTag;
	TMultiMap<FName, FString> Wanted;
	Wanted.Add(FName(TEXT("TeskuCategory")), TEXT("chair"));
	Start = UE::Benchmarks::NowSeconds();
	IAssetRegistry::GetChecked().GetAssetsByTagValues(Wanted, ByTag);
	// This single time, for the chair query, is the reference beside all three goals, including
	// the two that ask something else.
	const double Reference = UE::Benchmarks::NowSeconds() - Start;
	std::printf("%-52s %9.3f ms  total %d\n", "registry GetAssetsByTagValues {TeskuCategory: chair}", Reference * 1000.0, ByTag.Num());

	const double Chair = Time("list_assets tags {TeskuCategory: chair}", TEXT("list_assets"), R"({"tags": {"TeskuCategory": "chair"}})");
	const double Oak = Time("list_assets tags {TeskuTags: oak} under /Game/Tesku", TEXT("list_assets"), R"({"path": "/Game/Tesku", "tags": {"TeskuTags": "oak"}})");
	// All 50,000 records are static meshes with Tesku tags, ten times the limit asked for here.
	const double TeskuOnly = Time("list_assets tesku_only, StaticMesh, limit 5000", TEXT("list_assets"), R"({"tesku_only": true, "classes": ["StaticMesh"], "limit": 5000})");
	Goal("list_assets {TeskuCategory: chair}", Chair, Reference);
	Goal("list_assets {TeskuTags: oak} under /Game/Tesku", Oak, Reference);
	Goal("list_assets tesku_only, StaticMesh, limit 5000", TeskuOnly, Reference);
	Meter().Print();

	UE::Editor::Shutdown();
	std::error_code Ignored;
	// The error_code overload keeps a failed delete from throwing, so leftovers in the temporary
	// folder do not fail the run.
	std::filesystem::remove_all(Project, Ignored);
	return 0;
}
