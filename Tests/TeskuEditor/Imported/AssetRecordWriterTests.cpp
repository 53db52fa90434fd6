// The asset record an import writes: made once, then updated with its looks and originals kept;
// identity, enrichment, package facts, physics with the early copy's own physics material, the
// lineage with the source digest, gameplay tags and the search tags.
#include "ImportedTestSupport.h"

#include "Editor/EditorBoot.h"
#include "EditorAssetSubsystem.h"
#include "Engine/StaticMesh.h"
#include "GameplayTagsManager.h"
#include "GameplayTagsSettings.h"
#include "Import/TeskuAssetRecordWriter.h"
#include "Import/TeskuImportOptions.h"
#include "Import/TeskuUsdAssetInfo.h"
#include "Async/Async.h"
#include "Misc/EngineLoop.h"
#include "Misc/FileHelper.h"
#include "Misc/SecureHash.h"
#include "ScopedTransaction.h"
#include "String/BytesToHex.h"
#include "Templates/Casts.h"
#include "TeskuAssetUserData.h"
#include "TeskuTestHelpers.h"
#include "Testing/ObjectTesting.h"
#include "UObject/Package.h"

namespace
{
	// Describes one chair with two competing sets of physics: the enrichment says density 700 and
	// static friction 0.4, the package's material 0.5 and 0.7. The values that reach the record
	// therefore show which set was used. bMinted changes only the enrichment's validity; its other
	// fields are filled either way.
	FTeskuUsdAssetInfo RecordInfo(bool bMinted)
	{
		FTeskuUsdAssetInfo Info;
		Info.DisplayName = TEXT("Oak Chair");
		Info.AssetInfoIdentifier = TEXT("urn:chair");
		Info.RootScale = 0.5;
		Info.SimReadyLevel = ETeskuSimReadyLevel::SimReady;
		Info.ClassLabels = {TEXT("chair")};
		// With centimetre units and kilograms, the material's density of 0.5 means 0.5 kg per
		// cubic centimetre, which is 500000 kg per cubic metre.
		Info.MetersPerUnit = 0.01;
		Info.KilogramsPerUnit = 1.0;
		Info.bHasMass = true;
		Info.Mass = 3.0f;
		Info.bRigidBody = true;
		Info.LinearDamping = 0.2f;
		Info.bEnableCcd = true;
		FTeskuUsdCollider Hull;
		Hull.Approximation = ETeskuColliderApproximation::ConvexHull;
		// The second collider keeps its default approximation, so the record must hold one entry
		// per collider and not only those that name a shape.
		Info.Colliders = {Hull, FTeskuUsdCollider()};
		FTeskuUsdPhysicsMaterial Material;
		Material.Density = 0.5f;
		Material.StaticFriction = 0.7f;
		Material.DynamicFriction = 0.6f;
		Material.Restitution = 0.1f;
		Info.PhysicsMaterials = {Material};
		FTeskuEnrichment& Enrichment = Info.Enrichment;
		Enrichment.bValid = bMinted;
		Enrichment.DescriptionShort = TEXT("A chair");
		Enrichment.Category.Token = TEXT("furniture");
		Enrichment.DimensionsM = FVector(0.5, 0.5, 0.9);
		Enrichment.DensityKgM3 = 700.0f;
		Enrichment.StaticFriction = 0.4f;
		Enrichment.bHollow = true;
		Enrichment.SchemaVersion = TEXT("3");
		Enrichment.RawJson = TEXT("{}");
		Enrichment.OntologyVersions.Add(TEXT("classes"), TEXT("7"));
		return Info;
	}
}

using FAssetRecordWriterTest = FImportedTest;

TEST_F(FAssetRecordWriterTest, TheRecordIsMadeOnceAndThenUpdatedKeepingItsLooks)
{
	UStaticMesh* Mesh = NewMesh(TEXT("/Game/Tesku/P/Chair/SM_Chair"), FLooksShape::Stool());
	const FString Source = Project / TEXT("model.usdz");
	// The content is fixed so that the digest checked below is a constant, the SHA-256 of abc.
	ASSERT_TRUE(FFileHelper::SaveStringToFile(TEXT("abc"), *Source));
	FTeskuImportOptions Options;
	Options.AssetId = TEXT("chair-1");
	Options.LibraryAssetId = TEXT("lib-1");
	Options.ProjectName = TEXT("P");
	Options.GraphId = TEXT("g");
	TArray<FString> Warnings;
	// Making the mesh may have dirtied its package; clearing the flag makes the later check prove
	// that the write itself marks it.
	Mesh->GetPackage()->SetDirtyFlag(false);
	UTeskuAssetUserData* Record = FTeskuAssetRecordWriter::WriteAssetRecord(Mesh, RecordInfo(true), Options, Source, 12.5f, true, Warnings);
	ASSERT_NE(Record, nullptr);
	EXPECT_EQ(Record->GetOuter(), Mesh);
	EXPECT_TRUE(Record->HasAnyFlags(RF_Transactional));
	EXPECT_TRUE(Mesh->GetPackage()->IsDirty());
	EXPECT_EQ(Utf8(Record->AssetId), "chair-1");
	// The options give no display name, so the one from the package is used. The second write sets
	// Chair Two, which takes precedence.
	EXPECT_EQ(Utf8(Record->DisplayName), "Oak Chair");
	EXPECT_TRUE(Record->bMinted);
	EXPECT_EQ(Utf8(Record->DescriptionShort), "A chair");
	EXPECT_EQ(Record->SimReadyLevel, ETeskuSimReadyLevel::SimReady);
	EXPECT_FLOAT_EQ(Record->UsdRootScale, 0.5f);
	EXPECT_EQ(Utf8(Record->OntologyVersions.FindRef(TEXT("classes"))), "7");
	// Minted: the enrichment's physics stand, the package's physics material does not replace them.
	EXPECT_FLOAT_EQ(Record->Physics.DensityKgM3, 700.0f);
	EXPECT_FLOAT_EQ(Record->Physics.StaticFriction, 0.4f);
	EXPECT_TRUE(Record->Physics.bHollow);
	// The authored mass comes from the package even for a minted asset, and the estimate from the
	// caller's 12.5, so neither overwrites the other.
	EXPECT_FLOAT_EQ(Record->Physics.AuthoredMassKg, 3.0f);
	EXPECT_FLOAT_EQ(Record->Physics.EstimatedMassKg, 12.5f);
	EXPECT_FLOAT_EQ(Record->Physics.LinearDamping, 0.2f);
	EXPECT_TRUE(Record->Physics.bCcd);
	ASSERT_EQ(Record->Physics.Approximations.Num(), 2);
	EXPECT_EQ(Record->Physics.Approximations[0], ETeskuColliderApproximation::ConvexHull);
	EXPECT_EQ(Utf8(Record->Lineage.PbrAssetId), "chair-1");
	EXPECT_EQ(Utf8(Record->Lineage.LibraryAssetId), "lib-1");
	EXPECT_EQ(Utf8(Record->Lineage.Origin), "library");
	EXPECT_EQ(Utf8(Record->Lineage.GraphId), "g");
	EXPECT_EQ(Utf8(Record->Lineage.UsdAssetIdentifier), "urn:chair");
	EXPECT_EQ(Utf8(Record->Lineage.SourceUsdzPath), Utf8(Source));
	EXPECT_EQ(Utf8(Record->Lineage.SourceSha256), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
	EXPECT_EQ(Record->Lineage.ImportVersion, 1);
	EXPECT_EQ(Utf8(UEditorAssetSubsystem::Get()->GetMetadataTag(Mesh, TEXT("TeskuAssetId"))), "chair-1");
	EXPECT_TRUE(Warnings.IsEmpty()) << Utf8(FString::Join(Warnings, TEXT(" | ")));

	// Looks and original materials are put on the record after the import, so a second write has
	// to leave them alone.
	FTeskuLook Look;
	Look.Name = TEXT("Red");
	Record->Looks.Add(Look);
	Record->OriginalMaterials.Add(TSoftObjectPtr<UMaterialInterface>(FSoftObjectPath(TEXT("/Game/M/MI_Wood.MI_Wood"))));
	// Set back to 0 so that finding 1 after the second write shows the field is written on an
	// update too.
	Record->Lineage.ImportVersion = 0;
	// An empty library id on a later import must not erase the known one; lib-1 is expected to
	// survive.
	Options.LibraryAssetId.Reset();
	Options.DisplayName = TEXT("Chair Two");
	Options.Origin = TEXT("create");
	UTeskuAssetUserData* Again = FTeskuAssetRecordWriter::WriteAssetRecord(Mesh, RecordInfo(true), Options, Source, 1.0f, true, Warnings);
	EXPECT_EQ(Again, Record);
	// Counted over the mesh's whole user data array, since a duplicate record would not show in
	// the returned pointer alone.
	int32 Records = 0;
	for (UAssetUserData* Data : *Mesh->GetAssetUserDataArray()) { Records += Cast<UTeskuAssetUserData>(Data) ? 1 : 0; }
	EXPECT_EQ(Records, 1);
	EXPECT_EQ(Record->Looks.Num(), 1);
	EXPECT_EQ(Record->OriginalMaterials.Num(), 1);
	EXPECT_EQ(Utf8(Record->Lineage.LibraryAssetId), "lib-1");
	EXPECT_EQ(Utf8(Record->DisplayName), "Chair Two");
	EXPECT_EQ(Utf8(Record->Lineage.Origin), "create");
	EXPECT_EQ(Record->Lineage.ImportVersion, 1);
	// A null mesh gives a null record, and the call must return normally.
	EXPECT_EQ(FTeskuAssetRecordWriter::WriteAssetRecord(nullptr, RecordInfo(true), Options, Source, 1.0f, true, Warnings), nullptr);
}

TEST_F(FAssetRecordWriterTest, AnEarlyCopyTakesItsPhysicsFromThePackagesPhysicsMaterial)
{
	UStaticMesh* Mesh = NewMesh(TEXT("/Game/Tesku/P/Chair/SM_Chair"), FLooksShape::Stool());
	TArray<FString> Warnings;
	// Not minted, with no source path: the package's material supplies the physics, and the digest
	// stays empty because there is no file to hash.
	UTeskuAssetUserData* Record = FTeskuAssetRecordWriter::WriteAssetRecord(Mesh, RecordInfo(false), FTeskuImportOptions(), TEXT(""), 0.0f, false, Warnings);
	EXPECT_FALSE(Record->bMinted);
	// 0.5 / (0.01 * 0.01 * 0.01) = 500000, not the 700 that the enrichment still carries.
	EXPECT_FLOAT_EQ(Record->Physics.DensityKgM3, 500000.0f);
	EXPECT_FLOAT_EQ(Record->Physics.StaticFriction, 0.7f);
	EXPECT_FLOAT_EQ(Record->Physics.DynamicFriction, 0.6f);
	EXPECT_FLOAT_EQ(Record->Physics.Restitution, 0.1f);
	EXPECT_EQ(Utf8(Record->Lineage.SourceSha256), "");

	// Conversions past float range, or of no number, store no density at all.
	struct FCase
	{
		float Density;
		double Kg;
		double M;
		float Expected;
	};
	// Density is multiplied by Kg and divided by M cubed. With units of 0 and -1 the value passes
	// through as 2. 3e38 / 1e-9 is about 3e47, past the float maximum of about 3.4e38, so it
	// becomes 0. 1e-300 cubed underflows to zero in a double, which leaves no finite quotient, and
	// that becomes 0 as well, as does NaN.
	const FCase Cases[] = {
		{0.5f, 1.0, 0.01, 500000.0f},
		{2.0f, 0.0, -1.0, 2.0f},
		{3.0e38f, 1.0, 0.001, 0.0f},
		{1.0f, 1.0e300, 1.0e-300, 0.0f},
		{NAN, 1.0, 1.0, 0.0f},
	};
	for (const FCase& Case : Cases) { EXPECT_FLOAT_EQ(FTeskuAssetRecordWriter::DensityToKgM3(Case.Density, Case.Kg, Case.M), Case.Expected) << Case.Density; }
}

TEST_F(FAssetRecordWriterTest, GameplayTagsFollowTheSetting)
{
	// The tag list is reset before the tree is refreshed, because the tree is built from the list;
	// tags added earlier in the process would otherwise remain in it.
	UE::Testing::RecreateDefaultObject(UGameplayTagsList::StaticClass());
	UGameplayTagsManager::Get().EditorRefreshGameplayTagTree();
	UStaticMesh* Mesh = NewMesh(TEXT("/Game/Tesku/P/Chair/SM_Chair"), FLooksShape::Stool());
	TArray<FString> Warnings;
	UTeskuAssetUserData* Record = FTeskuAssetRecordWriter::WriteAssetRecord(Mesh, RecordInfo(true), FTeskuImportOptions(), TEXT(""), 0.0f, true, Warnings);
	// One tag comes from the category token and one from the sim-ready level; the class label
	// chair adds none.
	EXPECT_EQ(Record->GameplayTags.Num(), 2);
	EXPECT_EQ(Utf8(UEditorAssetSubsystem::Get()->GetMetadataTag(Mesh, TEXT("TeskuTags"))), "Tesku.Category.furniture,Tesku.SimReady.sim_ready");
	// Writing again with tags switched off must clear both the record's tags and the search tag,
	// not just stop adding. Record is still the right pointer because the second write updates the
	// same object.
	FTeskuAssetRecordWriter::WriteAssetRecord(Mesh, RecordInfo(true), FTeskuImportOptions(), TEXT(""), 0.0f, false, Warnings);
	EXPECT_EQ(Record->GameplayTags.Num(), 0);
	EXPECT_EQ(Utf8(UEditorAssetSubsystem::Get()->GetMetadataTag(Mesh, TEXT("TeskuTags"))), "");
}

TEST_F(FAssetRecordWriterTest, WithoutTheEditorTheRecordIsWrittenAndTheTagsAreNot)
{
	// The mesh is made while the editor is up and used after the restart without it, where the
	// editor asset subsystem cannot be found.
	UStaticMesh* Mesh = NewMesh(TEXT("/Game/Tesku/P/Chair/SM_Chair"), FLooksShape::Stool());
	UE::Editor::Shutdown();
	UE::Editor::Boot(EEditorBootMode::NoEditor);
	TArray<FString> Warnings;
	FTeskuImportOptions Options;
	Options.AssetId = TEXT("chair-1");
	UTeskuAssetUserData* Record = FTeskuAssetRecordWriter::WriteAssetRecord(Mesh, RecordInfo(true), Options, TEXT(""), 0.0f, false, Warnings);
	ASSERT_NE(Record, nullptr);
	EXPECT_EQ(Utf8(Record->AssetId), "chair-1");
	// Losing the search tags is a warning and not a failure: the record is complete, and exactly
	// one message explains what was left out.
	ASSERT_EQ(Warnings.Num(), 1);
	EXPECT_EQ(Utf8(Warnings[0]), "Editor asset subsystem unavailable; Asset Registry tags not written.");
}

TEST_F(FAssetRecordWriterTest, ALargeSourceIsHashedWithTheLoopRunningOutsideAnUndoStep)
{
	// Past a megabyte and not a whole number of the hash's reads.
	TArray<uint8> Bytes;
	Bytes.SetNumUninitialized(2 * 1024 * 1024 + 333);
	// The index times 97 alone would repeat every 256 bytes; mixing in the index shifted by 11
	// also changes the pattern every 2048 bytes, so neighbouring blocks of that size differ.
	for (int32 Index = 0; Index < Bytes.Num(); ++Index) { Bytes[Index] = uint8((Index * 97) ^ (Index >> 11)); }
	const FString Source = Project / TEXT("large.usdz");
	ASSERT_TRUE(FFileHelper::SaveArrayToFile(Bytes, *Source));
	// Hashing the whole buffer in one call gives the reference for the digest the writer computes
	// from the file.
	const FSHA256Hash Whole = FSHA256::HashBuffer(Bytes.GetData(), Bytes.Num());
	const FString Small = Project / TEXT("small.usdz");
	ASSERT_TRUE(FFileHelper::SaveStringToFile(TEXT("abc"), *Small));
	struct FCase
	{
		const TCHAR* Name;
		bool bLarge;
		bool bInUndo;
		// Whether the engine loop is expected to run while the record is being written.
		bool bPass;
	};
	// Only a large source outside an undo step lets the loop run. An open transaction holds it
	// back, since other work run in between could end up in that undo step, and a small file is
	// hashed without a pass.
	const FCase Cases[] = {
		{TEXT("Large"), true, false, true},
		{TEXT("LargeInUndo"), true, true, false},
		{TEXT("Small"), false, false, false},
	};
	for (const FCase& Case : Cases)
	{
		SCOPED_TRACE(Utf8(Case.Name));
		// Each case has its own mesh, so a record left by an earlier one cannot be mistaken for
		// one begun too soon.
		UStaticMesh* Mesh = NewMesh(*(FString(TEXT("/Game/Tesku/P/Large/SM_")) + Case.Name), FLooksShape::Stool());
		// Optional so that one loop body serves cases with and without an undo step, and so that
		// the step can be closed before the loop is ticked below.
		TOptional<FScopedTransaction> Transaction;
		if (Case.bInUndo) { Transaction.Emplace(FText::FromString(TEXT("record"))); }
		// A pass runs this; it must find no record begun yet.
		bool bRan = false;
		bool bRecordInPass = false;
		// A task queued from the game thread to itself waits until the queue is next processed. If
		// it has run by the time the write returns, the loop was ticked inside the write.
		AsyncTask(ENamedThreads::GameThread, [Mesh, &bRan, &bRecordInPass] {
			bRan = true;
			bRecordInPass = Mesh->GetAssetUserData<UTeskuAssetUserData>() != nullptr;
		});
		TArray<FString> Warnings;
		UTeskuAssetUserData* Record = FTeskuAssetRecordWriter::WriteAssetRecord(Mesh, RecordInfo(true), FTeskuImportOptions(), Case.bLarge ? Source : Small,
			1.0f, false, Warnings);
		EXPECT_EQ(bRan, Case.bPass);
		// Says something only where a pass ran; in the other cases the flag has not been touched
		// yet.
		EXPECT_FALSE(bRecordInPass);
		// Close the undo step first, so that whatever the tick runs is not recorded in it.
		Transaction.Reset();
		// The task queued is run before its locals go.
		FEngineLoop::TickOnce();
		EXPECT_TRUE(bRan);
		ASSERT_NE(Record, nullptr);
		// The digest must not depend on the route taken: with or without a pass, the large file
		// matches the one-call hash.
		EXPECT_EQ(Utf8(Record->Lineage.SourceSha256),
			Case.bLarge ? Utf8(BytesToHexLower(Whole.Hash, 32)) : std::string("ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"));
	}
}
