// Agent-built assets: which actors form an asset, grouping loose meshes, the state agents read,
// the record file, the retexture upload and the fingerprint.
#include "AssemblyFixture.h"

#include "Components/StaticMeshComponent.h"
#include "Dom/JsonValue.h"
#include "Editor.h"
#include "Editor/EditorEngine.h"
#include "Engine/StaticMesh.h"
#include "Engine/World.h"
#include "GameFramework/Actor.h"
#include "Engine/Level.h"
#include "ScopedTransaction.h"
#include "Settings/TeskuProjectSettings.h"
#include "TeskuTestHelpers.h"
#include "TestGlbFile.h"
#include "Texture/TeskuAssemblies.h"
#include "Texture/TeskuAssemblyExport.h"
#include "Texture/TeskuAssemblyPreparation.h"
#include "Texture/TeskuMeshLookups.h"
#include "Texture/TeskuSavedJson.h"
#include "Texture/TeskuTextureState.h"

namespace
{
	// Adds only static helpers to the fixture, so the tests share no state through this class.
	// Part lists are reduced to one comma-joined string, and comparing that checks the names,
	// their number and their order at once.
	class FAssemblyTest : public FAssemblyFixture
	{
	protected:
		// An unset assembly gives an empty list, so a test can pass the result of CollectParts
		// straight in. A part whose actor is gone still takes a place in the list, so positions
		// keep matching Assembly->Parts.
		static TArray<FString> PartLabels(const TOptional<FTeskuAssembly>& Assembly)
		{
			TArray<FString> Labels;
			if (!Assembly) { return Labels; }
			for (const FTeskuAssemblyPart& Part : Assembly->Parts) { Labels.Add(Part.Actor.IsValid() ? Part.Actor->GetActorLabel() : TEXT("<gone>")); }
			return Labels;
		}

		// Reads the level's own actor array, in which a destroyed actor can leave a null or
		// invalid entry. Those are skipped, so counts taken before and after a call can be
		// compared.
		static int32 LiveActors()
		{
			int32 Count = 0;
			for (const AActor* Actor : TeskuTexture::EditorWorld()->PersistentLevel->Actors) { Count += IsValid(Actor) ? 1 : 0; }
			return Count;
		}

		static FString Joined(const TArray<FString>& Labels) { return FString::Join(Labels, TEXT(",")); }

		// A missing field gives an empty array instead of a failure here; the comparison in the
		// calling test then shows the difference.
		static TArray<FString> Strings(const TSharedPtr<FJsonObject>& Object, const TCHAR* Field)
		{
			TArray<FString> Out;
			Object->TryGetStringArrayField(Field, Out);
			return Out;
		}
	};
}

TEST_F(FAssemblyTest, PartsAreFoundFromAnyActorOfTheAsset)
{
	// Lone: a mesh actor with nothing around it. Stool: an empty root, the seat and a leg under the
	// seat, another leg under the root, a hidden leg under the root. Lamp: a mesh root with a shade below.
	AStaticMeshActor* Lone = PlaceAt(SeatMesh, TEXT("Lone"), FVector(500, 0, 0));
	AActor* Stool = SpawnEmpty(TEXT("Stool"));
	AStaticMeshActor* StoolSeat = PlaceAt(SeatMesh, TEXT("StoolSeat"), FVector(0, 0, 40));
	AStaticMeshActor* SeatLeg = PlaceAt(LegMesh, TEXT("SeatLeg"), FVector(0, 0, 0));
	AStaticMeshActor* RootLeg = PlaceAt(LegMesh, TEXT("RootLeg"), FVector(30, 0, 0));
	AStaticMeshActor* HiddenLeg = PlaceAt(LegMesh, TEXT("HiddenLeg"), FVector(30, 30, 0));
	Attach(StoolSeat, Stool);
	Attach(SeatLeg, StoolSeat);
	Attach(RootLeg, Stool);
	Attach(HiddenLeg, Stool);
	// Hiding in the editor takes the leg out of the part list, yet the actor stays attached. A
	// search that starts from it must still climb to the stool, as its row in the table expects.
	HiddenLeg->SetIsTemporarilyHiddenInEditor(true);
	AStaticMeshActor* Lamp = PlaceAt(SeatMesh, TEXT("Lamp"), FVector(-500, 0, 0));
	AStaticMeshActor* Shade = PlaceAt(LegMesh, TEXT("Shade"), FVector(-500, 0, 50));
	Attach(Shade, Lamp);
	AActor* EmptyAlone = SpawnEmpty(TEXT("EmptyAlone"), FVector(0, 500, 0));

	struct FCase
	{
		AActor* Start;
		const char* Root;
		const char* Parts;
	};
	// Parts come parent first, each branch finished before the next: the seat, the leg under it,
	// then the root's own leg. SeatLeg leads to Stool and not to the nearer StoolSeat, because a
	// mesh with no meshes below it climbs to the topmost actor. Lamp is a mesh itself, so it is
	// both the root and the first part.
	const FCase Cases[] = {
		{Lone, "", ""},
		{EmptyAlone, "", ""},
		{nullptr, "", ""},
		{Stool, "Stool", "StoolSeat,SeatLeg,RootLeg"},
		{RootLeg, "Stool", "StoolSeat,SeatLeg,RootLeg"},
		{SeatLeg, "Stool", "StoolSeat,SeatLeg,RootLeg"},
		// Meshes below it make the seat a root of its own, though it hangs under the stool.
		{StoolSeat, "StoolSeat", "StoolSeat,SeatLeg"},
		{HiddenLeg, "Stool", "StoolSeat,SeatLeg,RootLeg"},
		{Lamp, "Lamp", "Lamp,Shade"},
		{Shade, "Lamp", "Lamp,Shade"},
	};
	for (const FCase& Case : Cases)
	{
		const TOptional<FTeskuAssembly> Assembly = TeskuAssembly::CollectParts(Case.Start);
		// The null start has no label to read. The label is added to each message because a
		// failure inside the loop would otherwise not tell which row it came from.
		const std::string Label = Case.Start ? Utf8(Case.Start->GetActorLabel()) : "null";
		// An unset result becomes an empty name, so rows that find no asset pass through the same
		// two comparisons as the others.
		EXPECT_EQ(Utf8(Assembly ? TeskuAssembly::DisplayName(*Assembly) : FString()), Case.Root) << Label;
		EXPECT_EQ(Utf8(Joined(PartLabels(Assembly))), Case.Parts) << Label;
	}
}

TEST_F(FAssemblyTest, GroupingPutsTheMeshesUnderANewRootInOneUndoStep)
{
	// LegOne starts below Seat and LegTwo below Shelf, which covers a mesh that keeps its parent
	// and one that must leave it. The new root belongs at the middle of the bounds in x and y,
	// (100 + 140) / 2 = 120, and at their lowest z, 0.
	AStaticMeshActor* GroupSeat = PlaceAt(SeatMesh, TEXT("Seat"), FVector(100, 100, 40));
	AStaticMeshActor* LegUnderSeat = PlaceAt(LegMesh, TEXT("LegOne"), FVector(100, 100, 0));
	AStaticMeshActor* LooseLeg = PlaceAt(LegMesh, TEXT("LegTwo"), FVector(137, 137, 0));
	AActor* Elsewhere = SpawnEmpty(TEXT("Shelf"), FVector(0, 0, 300));
	Attach(LegUnderSeat, GroupSeat);
	Attach(LooseLeg, Elsewhere);
	// Only LegOne, the first name passed to the call, gets a folder. The new root is expected to
	// end up in that same folder.
	LegUnderSeat->SetFolderPath(TEXT("Props/Chairs"));
	// Kept in world space: changing the parent from Shelf to the new root may change the relative
	// transform, but must not move the mesh.
	const FTransform LegTwoBefore = LooseLeg->GetActorTransform();
	int32 Changes = 0;
	FTeskuTextureState::Get().OnChanged.AddLambda([&Changes] { ++Changes; });

	// Declared outside the block so that it outlives the transaction, and started as an error so
	// that it holds something until the call assigns it.
	TValueOrError<TSharedPtr<FJsonObject>, FTeskuError> Result = MakeError(FTeskuError::Internal(TEXT("not run")));
	{
		// The block closes the transaction before the undo below; the editor does not undo while a
		// transaction is still open.
		const FScopedTransaction Transaction(FText::FromString(TEXT("Tesku: group_as_asset")));
		// The names are deliberately not in hierarchy order, and the asset name carries spaces on
		// both sides that the root's label must lose.
		Result = TeskuAssembly::HandleGroupAsAsset(FTeskuTextureState::Get(), TArray<FString>{TEXT("LegOne"), TEXT("Seat"), TEXT("LegTwo")}, TEXT("  Chair  "));
	}
	ASSERT_TRUE(Result.HasValue()) << Utf8(Result.GetError().Message);
	EXPECT_EQ(Result.GetValue()->GetNumberField(TEXT("parts")), 3);
	EXPECT_EQ(Utf8(Result.GetValue()->GetStringField(TEXT("root"))), "Chair");
	// Three meshes are grouped and a root is created, but listeners hear of it once for the whole
	// operation.
	EXPECT_EQ(Changes, 1);
	AActor* NewRoot = TeskuTexture::FindActorByName(TEXT("Chair"));
	ASSERT_NE(NewRoot, nullptr);
	EXPECT_EQ(Utf8(Result.GetValue()->GetStringField(TEXT("actor_path"))), Utf8(NewRoot->GetPathName()));
	// The seat spans x and y 100..140 and the legs reach down to z 0.
	EXPECT_TRUE(NewRoot->GetActorLocation().Equals(FVector(120, 120, 0), 1e-3)) << Utf8(NewRoot->GetActorLocation().ToString());
	EXPECT_EQ(Utf8(NewRoot->GetFolderPath().ToString()), "Props/Chairs");
	EXPECT_EQ(GroupSeat->GetAttachParentActor(), NewRoot);
	EXPECT_EQ(LooseLeg->GetAttachParentActor(), NewRoot);
	EXPECT_EQ(LegUnderSeat->GetAttachParentActor(), GroupSeat) << "a sub-hierarchy stays as it hangs";
	EXPECT_TRUE(LooseLeg->GetActorTransform().Equals(LegTwoBefore, 1e-3));
	ASSERT_EQ(TeskuTexture::SelectedActors().Num(), 1);
	EXPECT_EQ(TeskuTexture::SelectedActors()[0], NewRoot);
	// Starting at the nested leg finds the new root. The order follows the hierarchy, Seat before
	// LegOne, and not the order in which the names were passed.
	EXPECT_EQ(Utf8(Joined(PartLabels(TeskuAssembly::CollectParts(LegUnderSeat)))), "Seat,LegOne,LegTwo");

	// A single undo has to take back everything: the root disappears, LegTwo returns to Shelf and
	// Seat is without a parent again. LegOne hung under Seat throughout.
	GEditor->UndoTransaction();
	EXPECT_EQ(TeskuTexture::FindActorByName(TEXT("Chair")), nullptr);
	EXPECT_EQ(LooseLeg->GetAttachParentActor(), Elsewhere);
	EXPECT_EQ(GroupSeat->GetAttachParentActor(), nullptr);
	EXPECT_EQ(LegUnderSeat->GetAttachParentActor(), GroupSeat);
}

TEST_F(FAssemblyTest, GroupingRefusesTooFewMeshesAndUnknownNamesBeforeChangingAnything)
{
	AStaticMeshActor* OnlyMesh = PlaceAt(SeatMesh, TEXT("Seat"), FVector::ZeroVector);
	SpawnEmpty(TEXT("EmptyA"));
	SpawnEmpty(TEXT("EmptyB"));
	// Taken before the first refusal and compared after the last, so a root left behind by any of
	// the calls would show as an extra actor.
	const int32 ActorsBefore = LiveActors();
	FTeskuTextureState& State = FTeskuTextureState::Get();

	struct FCase
	{
		TArray<FString> Names;
		const char* Code;
		const char* Message;
	};
	// Empty actors do not count as meshes, so the first row has one. Names match regardless of
	// case and an actor named twice counts once, so "Seat" and "seat" are one mesh too. The last
	// row also has a single mesh, but unknown names are reported ahead of the mesh count, all of
	// them together and in the order given.
	const FCase Cases[] = {
		{{TEXT("Seat"), TEXT("EmptyA"), TEXT("EmptyB")}, "too_few_meshes", "Select at least two meshes to group into one asset."},
		{{TEXT("Seat"), TEXT("seat")}, "too_few_meshes", "Select at least two meshes to group into one asset."},
		{{TEXT("Leg"), TEXT("Seat"), TEXT("Back")}, "not_found", "There is no object named 'Leg', 'Back' in this level."},
	};
	for (const FCase& Case : Cases)
	{
		const auto Result = TeskuAssembly::HandleGroupAsAsset(State, Case.Names, FString());
		// Must stop the test here, since reading the error of a successful result is not allowed.
		ASSERT_TRUE(Result.HasError()) << Case.Code;
		EXPECT_EQ(Utf8(Result.GetError().Code), Case.Code);
		EXPECT_EQ(Utf8(Result.GetError().Message), Case.Message);
	}
	// Nothing named: the selection, here the one mesh.
	SelectActors({OnlyMesh});
	EXPECT_EQ(Utf8(TeskuAssembly::HandleGroupAsAsset(State, TArray<FString>(), FString()).GetError().Code), "too_few_meshes");
	EXPECT_EQ(LiveActors(), ActorsBefore);
	EXPECT_EQ(OnlyMesh->GetAttachParentActor(), nullptr);
}

TEST_F(FAssemblyTest, ABlankNameNamesTheRootAfterTheFirstMesh)
{
	AStaticMeshActor* First = PlaceAt(SeatMesh, TEXT("Bench"), FVector::ZeroVector);
	AStaticMeshActor* Second = PlaceAt(LegMesh, TEXT("Foot"), FVector(50, 0, 0));
	SelectActors({First, Second});
	// Names left unset fall back to the selection, as an empty array does in the test above. A
	// name of spaces alone counts as none, so the first mesh's label is used: "Bench" plus "
	// Asset".
	const auto Result = TeskuAssembly::HandleGroupAsAsset(FTeskuTextureState::Get(), TOptional<TArray<FString>>(), TEXT("   "));
	ASSERT_TRUE(Result.HasValue());
	EXPECT_EQ(Utf8(Result.GetValue()->GetStringField(TEXT("root"))), "Bench Asset");
}

TEST_F(FAssemblyTest, StateOfNothingAndOfASingleMeshGivesTheAdvice)
{
	AStaticMeshActor* Lone = PlaceAt(SeatMesh, TEXT("Lone"), FVector::ZeroVector);
	const auto Nothing = TeskuAssembly::HandleAssemblyState(FString());
	ASSERT_TRUE(Nothing.HasValue());
	EXPECT_FALSE(Nothing.GetValue()->GetBoolField(TEXT("is_assembly")));
	// The field is present and holds JSON null. EJson::None accepts a value of any type, which is
	// what lets the test fetch it and then ask whether it is null.
	EXPECT_TRUE(Nothing.GetValue()->GetField<EJson::None>(TEXT("object"))->IsNull());
	EXPECT_EQ(Utf8(Nothing.GetValue()->GetStringField(TEXT("advice"))), Utf8(TeskuAssembly::NotAnAssemblyAdvice()));
	EXPECT_FALSE(Nothing.GetValue()->GetBoolField(TEXT("has_original")));

	// One mesh is reported by name even though it forms no asset, which sets this answer apart
	// from the null object above.
	SelectActors({Lone});
	const auto Single = TeskuAssembly::HandleAssemblyState(FString());
	ASSERT_TRUE(Single.HasValue());
	EXPECT_FALSE(Single.GetValue()->GetBoolField(TEXT("is_assembly")));
	EXPECT_EQ(Utf8(Single.GetValue()->GetStringField(TEXT("object"))), "Lone");

	// Lone is still selected at this point, so this also shows that a name that matches nothing is
	// an error and does not fall back to the selection.
	const auto Missing = TeskuAssembly::HandleAssemblyState(TEXT("Nope"));
	ASSERT_TRUE(Missing.HasError());
	EXPECT_EQ(Utf8(Missing.GetError().Message), "There is no object named 'Nope' in this level.");
}

TEST_F(FAssemblyTest, StateCountsPartsMeshesFacesMaterialsAndOutsideSharers)
{
	BuildStool();
	// Gives the asset a second material, and makes LegA and LegB differ in material while they
	// still share one mesh.
	LegB->GetStaticMeshComponent()->SetMaterial(0, Metal);
	// An actor outside the asset shows the leg mesh; a second outside actor shows it too.
	PlaceAt(LegMesh, TEXT("SpareLeg"), FVector(300, 0, 0));
	// The lambda runs on the spot: it builds a box, drops its UVs and hands the shape to NewMesh.
	// This is the one part expected in parts_without_uvs.
	UStaticMesh* Bare = NewMesh(TEXT("/Game/Props/SM_Bare"), [] { FLooksShape Shape = FLooksShape::Box(FVector3f(5, 5, 5)); Shape.UVs.Reset(); return Shape; }());
	AStaticMeshActor* BarePart = PlaceAt(Bare, TEXT("Bare"), FVector(0, 0, 50));
	Attach(BarePart, Root);

	const auto State = TeskuAssembly::HandleAssemblyState(TEXT("LegA"));
	ASSERT_TRUE(State.HasValue());
	const TSharedPtr<FJsonObject>& Json = State.GetValue();
	// GetKeys returns the keys in the order they were added, so this pins the order of the fields
	// as well as their names. A new field in the state has to be added here at its place.
	TArray<FString> Keys;
	Json->Values.GetKeys(Keys);
	EXPECT_EQ(Utf8(FString::Join(Keys, TEXT(","))),
		"name,root,parts,part_names,unique_meshes,faces,materials,parts_without_uvs,prepared,last_prep,is_assembly,shared_with,has_original");
	EXPECT_EQ(Utf8(Json->GetStringField(TEXT("root"))), "Stool Asset");
	EXPECT_EQ(Json->GetNumberField(TEXT("parts")), 4);
	EXPECT_EQ(Utf8(FString::Join(Strings(Json, TEXT("part_names")), TEXT(","))), "Seat,LegA,LegB,Bare");
	// Four parts but three meshes: the seat, the leg shared by LegA and LegB, and the bare box.
	// Faces are counted per part instead, 12 triangles for each box, so 4 * 12 = 48.
	EXPECT_EQ(Json->GetNumberField(TEXT("unique_meshes")), 3);
	EXPECT_EQ(Json->GetNumberField(TEXT("faces")), 4 * 12) << "copies count once per part";
	EXPECT_EQ(Json->GetNumberField(TEXT("materials")), 2) << "wood and metal; the bare mesh has no slot";
	EXPECT_EQ(Json->GetNumberField(TEXT("parts_without_uvs")), 1);
	EXPECT_FALSE(Json->GetBoolField(TEXT("prepared")));
	EXPECT_TRUE(Json->GetField<EJson::None>(TEXT("last_prep"))->IsNull());
	// LegA and LegB also share SM_Leg, but with each other inside the asset, so only the actor
	// outside is listed.
	const TArray<TSharedPtr<FJsonValue>> Shared = Json->GetArrayField(TEXT("shared_with"));
	ASSERT_EQ(Shared.Num(), 1);
	EXPECT_EQ(Utf8(Shared[0]->AsObject()->GetStringField(TEXT("object"))), "SpareLeg");
	EXPECT_EQ(Utf8(Shared[0]->AsObject()->GetStringField(TEXT("shares"))), "SM_Leg");
}

TEST_F(FAssemblyTest, PartNamesStopAtTwoHundred)
{
	AActor* Big = SpawnEmpty(TEXT("Big"));
	for (int32 Index = 0; Index < 250; ++Index)
	{
		// The index is padded to three digits and starts at Leg000, so the 200th and last name
		// listed is Leg199.
		Attach(PlaceAt(LegMesh, *FString::Printf(TEXT("Leg%03d"), Index), FVector(Index * 5.0, 0, 0)), Big);
	}
	const TSharedRef<FJsonObject> State = TeskuAssembly::StateJson(*TeskuAssembly::CollectParts(Big));
	// The limit applies to the list of names only; the count still tells the true number of parts.
	EXPECT_EQ(State->GetNumberField(TEXT("parts")), 250);
	const TArray<TSharedPtr<FJsonValue>> Names = State->GetArrayField(TEXT("part_names"));
	ASSERT_EQ(Names.Num(), 200);
	EXPECT_EQ(Utf8(Names.Last()->AsString()), "Leg199");
}

TEST_F(FAssemblyTest, RecordsKeepForeignMembersAndPreparedFollowsSlotZero)
{
	BuildStool();
	const TOptional<FTeskuAssembly> Assembly = TeskuAssembly::CollectParts(Root);
	ASSERT_TRUE(Assembly.IsSet());
	// Records are keyed by the root's full object path, so the entry written by hand below must
	// use this key to be taken for this asset's record.
	const FString Key = TeskuAssembly::RecordKey(Assembly->Root);
	EXPECT_EQ(Utf8(Key), Utf8(Root->GetPathName()));

	// Another tool's member in the record and another record in the file survive a preparation.
	TSharedPtr<FJsonObject> File = MakeShared<FJsonObject>();
	TSharedPtr<FJsonObject> Record = MakeShared<FJsonObject>();
	Record->SetStringField(TEXT("note"), TEXT("kept"));
	File->SetObjectField(Key, Record);
	File->SetObjectField(TEXT("/Game/Maps/Other.Other:PersistentLevel.Gone"), MakeShared<FJsonObject>());
	// Written straight to the file and not through Save, to stand for content that was there
	// before the asset was prepared.
	ASSERT_TRUE(TeskuTexture::WriteSavedJson(TeskuAssembly::RecordFileName, File));

	{
		const FScopedTransaction Transaction(FText::FromString(TEXT("prepare")));
		ASSERT_TRUE(TeskuAssembly::Prepare(*Assembly, 2048, false).HasValue());
	}
	const TSharedPtr<FJsonObject> After = ReadAssemblies();
	EXPECT_TRUE(After->HasField(TEXT("/Game/Maps/Other.Other:PersistentLevel.Gone")));
	const TSharedPtr<FJsonObject> Saved = TeskuAssembly::Load(Assembly->Root);
	ASSERT_TRUE(Saved.IsValid());
	EXPECT_EQ(Utf8(Saved->GetStringField(TEXT("note"))), "kept");
	EXPECT_TRUE(TeskuAssembly::IsPrepared(*Assembly));
	EXPECT_NE(TeskuAssembly::AtlasTextureOf(*Assembly), nullptr);
	// The folder is named after the root's label, with the space in "Stool Asset" turned into an
	// underscore.
	EXPECT_EQ(Utf8(TeskuAssembly::ContentFolder(*Assembly)), "/Game/Tesku/Assemblies/Stool_Asset");

	// A hand change of one part's slot 0: no longer prepared, the last statistics still there.
	LegB->GetStaticMeshComponent()->SetMaterial(0, Metal);
	// Uses the assembly collected at the start. The prepared flag therefore comes from the
	// materials the parts wear now, while last_prep comes from the record and still holds the size
	// passed to Prepare.
	const TSharedRef<FJsonObject> State = TeskuAssembly::StateJson(*Assembly);
	EXPECT_FALSE(State->GetBoolField(TEXT("prepared")));
	ASSERT_FALSE(State->GetField<EJson::None>(TEXT("last_prep"))->IsNull());
	EXPECT_EQ(State->GetObjectField(TEXT("last_prep"))->GetNumberField(TEXT("size")), 2048);

	// The material of a retexture result follows into the record, and the parts wearing it read as prepared.
	TeskuAssembly::RecordMaterial(Assembly->Root, Metal);
	for (AStaticMeshActor* Part : {Seat, LegA}) { Part->GetStaticMeshComponent()->SetMaterial(0, Metal); }
	EXPECT_TRUE(TeskuAssembly::IsPrepared(*Assembly));

	// A record removed: an unprepared asset, and RecordMaterial does not make one.
	TeskuAssembly::Save(Assembly->Root, nullptr);
	TeskuAssembly::RecordMaterial(Assembly->Root, Wood);
	EXPECT_FALSE(TeskuAssembly::Load(Assembly->Root).IsValid());
	EXPECT_FALSE(TeskuAssembly::IsPrepared(*Assembly));
}

TEST_F(FAssemblyTest, QueuedRecordWritesAreSeenAtOnceAndTheLastQueuedStaysWhateverOrderTheyAreMadeIn)
{
	BuildStool();
	const TWeakObjectPtr<AActor> Weak(Root);
	auto RecordOf = [](const TCHAR* Note) { TSharedPtr<FJsonObject> Record = MakeShared<FJsonObject>(); Record->SetStringField(TEXT("note"), Note); return Record; };
	// Reads the file itself, while NoteLoaded goes through Load, which also sees queued records.
	// The test depends on the two giving different answers while a write is waiting.
	auto NoteOnDisk = [this] {
		const TSharedPtr<FJsonObject> File = ReadAssemblies();
		const TSharedPtr<FJsonObject>* Record = nullptr;
		return File->TryGetObjectField(Root->GetPathName(), Record) && Record ? Utf8((*Record)->GetStringField(TEXT("note"))) : std::string("none");
	};
	auto NoteLoaded = [&Weak] { const TSharedPtr<FJsonObject> Record = TeskuAssembly::Load(Weak); return Record ? Utf8(Record->GetStringField(TEXT("note"))) : std::string("none"); };
	ASSERT_TRUE(TeskuAssembly::Save(Weak, RecordOf(TEXT("saved"))));

	TSharedPtr<FJsonObject> Changing = RecordOf(TEXT("first"));
	// QueueSave has to take its own copy. The caller goes on changing the same object on the next
	// line, and neither readers nor the later write may pick that up.
	const TeskuAssembly::FRecordWrite First = TeskuAssembly::QueueSave(Weak, Changing);
	Changing->SetStringField(TEXT("note"), TEXT("changed after queueing"));
	EXPECT_EQ(NoteLoaded(), "first") << "readers see the queued record, as it was when queued";
	EXPECT_EQ(NoteOnDisk(), "saved");
	const TeskuAssembly::FRecordWrite Second = TeskuAssembly::QueueSave(Weak, RecordOf(TEXT("second")));
	EXPECT_EQ(NoteLoaded(), "second");

	// Made out of order, as two workers may: the earlier write is left out.
	EXPECT_TRUE(TeskuAssembly::WriteRecordFile(Second));
	EXPECT_EQ(NoteOnDisk(), "second");
	EXPECT_TRUE(TeskuAssembly::WriteRecordFile(First));
	EXPECT_EQ(NoteOnDisk(), "second");
	EXPECT_EQ(NoteLoaded(), "second");

	// Once none waits, Load reads the file again.
	ASSERT_TRUE(TeskuTexture::WriteSavedJson(TeskuAssembly::RecordFileName, MakeShared<FJsonObject>()));
	EXPECT_EQ(NoteLoaded(), "none");
}

TEST_F(FAssemblyTest, ContentFolderFollowsTheContentRoot)
{
	BuildStool();
	const FTeskuAssembly Assembly = *TeskuAssembly::CollectParts(Root);
	// Key is the setting, value the expected folder. Trailing slashes are cut off before
	// "/Assemblies" is added; a lone slash leaves nothing behind, and then the default root
	// /Game/Tesku is used.
	const TPair<const TCHAR*, const char*> Cases[] = {
		{TEXT("/Game/Art//"), "/Game/Art/Assemblies/Stool_Asset"},
		{TEXT("/"), "/Game/Tesku/Assemblies/Stool_Asset"},
		{TEXT(""), "/Game/Tesku/Assemblies/Stool_Asset"},
	};
	for (const auto& Case : Cases)
	{
		// The same assembly is used for every row, so ContentFolder must read the setting at each
		// call and not keep the folder from an earlier one.
		GetMutableDefault<UTeskuProjectSettings>()->ContentRoot = Case.Key;
		EXPECT_EQ(Utf8(TeskuAssembly::ContentFolder(Assembly)), Case.Value) << Utf8(Case.Key);
	}
}

// Needs no level, so it runs without the fixture. The first two values are the standard MD5
// digests of "abc" and of no input. In the last check the two characters take two and three bytes
// in UTF-8, but each becomes one "?", so both strings are hashed as three bytes.
TEST(FAssemblyDigestTest, TextDigestIsMd5OfOneBytePerUnit)
{
	EXPECT_EQ(Utf8(TeskuTexture::Md5Hex(TEXT("abc"))), "900150983cd24fb0d6963f7d28e17f72");
	EXPECT_EQ(Utf8(TeskuTexture::Md5Hex(FString())), "d41d8cd98f00b204e9800998ecf8427e");
	// Every unit above 127 is one "?", whatever its UTF-8 length would be.
	EXPECT_EQ(Utf8(TeskuTexture::Md5Hex(TEXT("a\u00e9\u4e2d"))), Utf8(TeskuTexture::Md5Hex(TEXT("a??"))));
}

TEST_F(FAssemblyTest, FingerprintFollowsPartsWithinTheAssetNotTheAssetInTheWorld)
{
	BuildStool();
	// Collected once and used throughout: the later fingerprints differ because the live actors
	// are read each time, not because the parts were collected again.
	const FTeskuAssembly Assembly = *TeskuAssembly::CollectParts(Root);
	const FString Before = TeskuTexture::AssemblyFingerprint(Assembly);
	EXPECT_EQ(Before.Len(), 32);
	// The attached parts travel with the root, so their placement relative to it stays the same,
	// and so must the fingerprint.
	Root->SetActorLocation(FVector(250, -80, 10));
	EXPECT_EQ(Utf8(TeskuTexture::AssemblyFingerprint(Assembly)), Utf8(Before)) << "the whole asset moved";
	LegB->AddActorWorldOffset(FVector(0, 5, 0));
	const FString Moved = TeskuTexture::AssemblyFingerprint(Assembly);
	EXPECT_NE(Utf8(Moved), Utf8(Before)) << "one part moved";
	LegA->GetStaticMeshComponent()->SetMaterial(0, Metal);
	// Compared with the fingerprint taken after the move and not with the first one, so the
	// material alone accounts for the difference.
	EXPECT_NE(Utf8(TeskuTexture::AssemblyFingerprint(Assembly)), Utf8(Moved)) << "one part's material changed";
}

TEST_F(FAssemblyTest, RetextureUploadOfAPreparedAssetSendsEachMeshOnceFromTheAtlas)
{
	BuildStool();
	const FTeskuAssembly Assembly = *TeskuAssembly::CollectParts(Root);
	FTeskuMeshTarget Target = FTeskuMeshTarget::FromActor(Seat);

	// The assembly has its parts and root but no preparation yet, so the upload is refused and the
	// message carries the display name passed in.
	const auto NotPrepared = TeskuTexture::ExportRetextureGlb(Assembly, Target, false, TEXT("Stool Asset"));
	ASSERT_TRUE(NotPrepared.HasError());
	EXPECT_EQ(Utf8(NotPrepared.GetError().Code), "not_prepared");
	EXPECT_EQ(Utf8(NotPrepared.GetError().Message), "'Stool Asset' is not a prepared assembly.");

	{
		const FScopedTransaction Transaction(FText::FromString(TEXT("prepare")));
		ASSERT_TRUE(TeskuAssembly::Prepare(Assembly, 2048, true).HasValue());
	}
	const auto Export = TeskuTexture::ExportRetextureGlb(Assembly, Target, false, TEXT("Stool Asset"));
	ASSERT_TRUE(Export.HasValue()) << Utf8(Export.GetError().Message);
	// Three boxes of 12 triangles would give 36. The second leg shares its mesh and atlas island
	// with the first, so 12 + 12 = 24 are sent.
	EXPECT_EQ(Export.GetValue().Triangles, 24) << "the seat and one leg";
	// Only the first and the last note are pinned; others may stand between them.
	ASSERT_GE(Export.GetValue().Notes.Num(), 2);
	EXPECT_EQ(Utf8(Export.GetValue().Notes[0]), "Uploading 3 parts as one mesh with one atlas.");
	EXPECT_EQ(Utf8(Export.GetValue().Notes.Last()), "1 parts are copies of another part's mesh and share its atlas island, so they are uploaded once.");
	ASSERT_EQ(Export.GetValue().Slots.Num(), 1);
	const FTestGlbFile Glb = FTestGlbFile::Parse(Export.GetValue().Bytes);
	ASSERT_TRUE(Glb.Error.IsEmpty()) << Utf8(Glb.Error);
	FTestGlbFile::KeepForValidator(Export.GetValue().Bytes, TEXT("assembly-atlas"));

	// The parts sit relative to the root: moving the whole asset uploads the same geometry.
	Root->SetActorLocation(FVector(1000, 0, 0));
	const auto Moved = TeskuTexture::ExportRetextureGlb(Assembly, Target, false, TEXT("Stool Asset"));
	ASSERT_TRUE(Moved.HasValue());
	// Compares the whole file byte for byte, so the export must also give the same output each
	// time for the same input.
	EXPECT_EQ(Moved.GetValue().Bytes, Export.GetValue().Bytes);

	// Its root deleted: no longer an asset to upload.
	TeskuTexture::EditorWorld()->DestroyActor(Root);
	// The parts and the target's seat still exist. Losing the root alone is enough to get the same
	// refusal as an asset that was not prepared.
	EXPECT_EQ(Utf8(TeskuTexture::ExportRetextureGlb(Assembly, Target, false, TEXT("Stool Asset")).GetError().Code), "not_prepared");
}

TEST_F(FAssemblyTest, RetextureUploadOfASingleMeshThatIsGoneIsNotFound)
{
	// One quad whose UVs cover the unit square once: an upload the checks accept.
	FLooksShape Quad;
	Quad.Positions = {FVector3f(0, 0, 0), FVector3f(10, 0, 0), FVector3f(10, 10, 0), FVector3f(0, 10, 0)};
	// Two triangles, 0-1-2 and 0-2-3, share four positions. UVs are listed per corner, six in all
	// and in the same order, and Groups has one entry per triangle.
	Quad.Corners = {0, 1, 2, 0, 2, 3};
	Quad.UVs = {FVector2f(0, 0), FVector2f(1, 0), FVector2f(1, 1), FVector2f(0, 0), FVector2f(1, 1), FVector2f(0, 1)};
	Quad.Groups = {0, 0};
	UStaticMesh* Doomed = NewMesh(TEXT("/Game/Props/SM_Doomed"), Quad);
	const FTeskuMeshTarget Target = FTeskuMeshTarget::FromMesh(Doomed);
	// An unset assembly selects the upload of a single mesh. This first export must succeed, so
	// that the refusal below can only come from the mesh having gone.
	const auto Alive = TeskuTexture::ExportRetextureGlb({}, Target, false, TEXT("Doomed"));
	ASSERT_TRUE(Alive.HasValue()) << Utf8(Alive.GetError().Code) << " " << Utf8(Alive.GetError().Message);
	// The object counts as invalid from here on, though its memory stays until garbage is
	// collected. The target was made earlier, so the export has to check again whether its mesh
	// still exists.
	Doomed->MarkAsGarbage();
	const auto Gone = TeskuTexture::ExportRetextureGlb({}, Target, false, TEXT("Doomed"));
	ASSERT_TRUE(Gone.HasError());
	EXPECT_EQ(Utf8(Gone.GetError().Code), "not_found");
	EXPECT_EQ(Utf8(Gone.GetError().Message), "'Doomed' no longer exists.");
}
