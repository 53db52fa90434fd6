/*
 * Brings the editor to a known state for each search test and builds the data the tests read.
 * SetUp starts the base fixture first, then detaches the two singletons and registers the tags;
 * TearDown detaches them again before the base fixture ends. SavedMesh produces a clean, tagged
 * mesh, which MakeStale can strip of chosen tags. FillLamp builds its terms through Term and
 * Material, and the lamp test's expected strings depend on its exact values.
 */
#include "SearchTestSupport.h"

#include "Editor/EditorBoot.h"
#include "EditorAssetSubsystem.h"
#include "Engine/StaticMesh.h"
#include "Search/TeskuLocalLibrary.h"
#include "Search/TeskuSearchIndex.h"
#include "Search/TeskuSearchReindexer.h"
#include "TeskuAssetUserData.h"
#include "UObject/Package.h"

void FSearchTest::SetUp()
{
	FLooksTest::SetUp();
	FTeskuLocalLibrary::Get().Shutdown();
	FTeskuSearchReindexer::Get().Shutdown();
	FTeskuSearchIndex::RegisterTags();
}

void FSearchTest::TearDown()
{
	FTeskuSearchReindexer::Get().Shutdown();
	FTeskuLocalLibrary::Get().Shutdown();
	FLooksTest::TearDown();
}

void FSearchTest::Reboot(EEditorBootMode Mode)
{
	UE::Editor::Shutdown();
	UE::Editor::Boot(Mode);
}

UStaticMesh* FSearchTest::SavedMesh(const TCHAR* PackageName, const TCHAR* AssetId, const TCHAR* Name)
{
	UStaticMesh* Mesh = NewMesh(PackageName, FLooksShape::Box(FVector3f(50, 50, 50)));
	UTeskuAssetUserData* Record = AddRecord(Mesh);
	Record->AssetId = AssetId;
	Record->DisplayName = Name;
	// The tags are computed from the record, so the id and name must be set before this call.
	// Saving comes after it, because writing the tags dirties the package.
	EXPECT_TRUE(FTeskuSearchIndex::WriteTags(Mesh));
	EXPECT_TRUE(Save(Mesh));
	EXPECT_FALSE(Mesh->GetPackage()->IsDirty());
	return Mesh;
}

void FSearchTest::MakeStale(UStaticMesh* Mesh, const TArray<const TCHAR*>& Tags)
{
	// WriteTags is not called after this, as it would put the removed values back.
	for (const TCHAR* Tag : Tags) { UEditorAssetSubsystem::Get()->RemoveMetadataTag(Mesh, Tag); }
	EXPECT_TRUE(Save(Mesh));
}

FTeskuTerm SearchTest::Term(const TCHAR* Value, const TCHAR* Token)
{
	FTeskuTerm Term;
	Term.Value = Value;
	Term.Token = Token;
	return Term;
}

FTeskuMaterialInfo SearchTest::Material(const FTeskuTerm& Class, const FTeskuTerm& Substrate, const FTeskuTerm& Finish)
{
	FTeskuMaterialInfo Info;
	Info.MaterialClass = Class;
	Info.Substrate = Substrate;
	Info.Finish = Finish;
	return Info;
}

void SearchTest::FillLamp(UTeskuAssetUserData& Record)
{
	Record.DisplayName = TEXT("Brass Desk Lamp");
	Record.Lineage.LibraryAssetId = TEXT("lib-1");
	Record.Category = Term(TEXT("Lighting"), TEXT("lighting"));
	Record.Subcategory = Term(TEXT("desk lamp"));
	Record.Tags = {TEXT("Lamp"), TEXT("brass")};
	Record.SearchAliases = {TEXT("reading light")};
	// The metal class has only a token and the glass only a value, so both ways of naming a term
	// are used. The blank substrate and finish of the glass must add nothing to their lists.
	Record.Materials = {Material(Term(TEXT(""), TEXT("metal")), Term(TEXT("brass"), TEXT("metal_brass")), Term(TEXT("Polished"))),
		Material(Term(TEXT("Glass")), Term(TEXT("")), Term(TEXT("")))};
	Record.Conditions = {Term(TEXT("worn"))};
	Record.Placements = {Term(TEXT("tabletop"))};
	Record.StylePeriod = Term(TEXT("Victorian"));
	Record.DescriptionShort = TEXT("A Victorian desk lamp for reading.");
	Record.DimensionsM = FVector(0.3, 0.2, 0.45);
	Record.Physics.EstimatedMassKg = 1.84f;
	Record.SimReadyLevel = ETeskuSimReadyLevel::SimReady;
}

FAssetData SearchTest::Entry(const TCHAR* Name, const TMap<FName, FString>& Tags)
{
	const FString PackageName = FString(TEXT("/Game/Tesku/")) + Name;
	return FAssetData(FName(*PackageName), FName(TEXT("/Game/Tesku")), FName(Name), FTopLevelAssetPath(UStaticMesh::StaticClass()), Tags);
}
