// model_info, set_sockets, list_sockets and make_level_instance.
#include "ModellingTest.h"

#include "Engine/StaticMesh.h"
#include "Engine/StaticMeshSocket.h"
#include "Commands/TeskuCommandHelpers.h"
#include "LevelInstance/LevelInstanceActor.h"
#include "Misc/FileHelper.h"
#include "Misc/PackageName.h"
#include "PackedLevelActor/PackedLevelActor.h"
#include "Testing/PackageTesting.h"

namespace
{
	// A package path without the object part after the dot; the commands that take it have to find
	// the asset all the same.
	const char* const Kit = R"({"asset_path": "/Game/Tesku/Models/SM_Wall"})";
}

// Every test starts with a box model named Wall in the level and a Static Mesh asset made from it,
// so the commands can be tried on both. The asserts in SetUp matter because the tests use the
// asset pointer without checking it again.
class FModelInfoTest : public FModellingTest
{
protected:
	void SetUp() override
	{
		FModellingTest::SetUp();
		ASSERT_NE(Create(R"({"type": "box", "name": "Wall"})"), nullptr);
		Ok(TEXT("model_to_asset"), R"({"actor": "Wall"})");
		Wall = LoadObject<UStaticMesh>(nullptr, TEXT("/Game/Tesku/Models/SM_Wall.SM_Wall"));
		ASSERT_NE(Wall, nullptr);
	}

	UStaticMesh* Wall = nullptr;
};

TEST_F(FModelInfoTest, InfoDescribesAModelAStaticMeshActorOrAnAsset)
{
	// Exactly one of the two has to be given. Neither, both, and an empty actor name all get the
	// same answer.
	for (const char* Params : {"{}", R"({"actor": "Wall", "asset_path": "/Game/Tesku/Models/SM_Wall"})", R"({"actor": ""})"})
	{
		const FTeskuEnvelope Envelope = Run(TEXT("model_info"), Params);
		EXPECT_EQ(Code(Envelope), "invalid_params") << Params;
		EXPECT_EQ(Message(Envelope), "Give actor or asset_path.") << Params;
	}
	const TSharedPtr<FJsonObject> OfModel = Ok(TEXT("model_info"), R"({"actor": "Wall"})");
	EXPECT_EQ(OfModel->GetStringField(TEXT("name")), TEXT("Wall"));
	// A box has six faces of two triangles each, so 12.
	EXPECT_EQ(MeshJson(OfModel)->GetNumberField(TEXT("triangles")), 12);
	// At unit scale the summary leaves world_bounds out. Once X is scaled by 2, the box of 1 m a
	// side reports 2 by 1 by 1.
	EXPECT_FALSE(MeshJson(OfModel)->HasField(TEXT("world_bounds")));
	Model(TEXT("Wall"))->SetActorScale3D(FVector(2, 1, 1));
	EXPECT_TRUE(SizeOf(MeshJson(Ok(TEXT("model_info"), R"({"actor": "Wall"})")), TEXT("world_bounds")).Equals(FVector(2, 1, 1), 1e-6));

	// An actor that shows a Static Mesh is described by its asset, so this answer and the one for
	// the asset path go through the same checks. Even the actor's place at 500 units adds no
	// world_bounds.
	Place(TEXT("Shelf"), FVector(500, 0, 0), Wall);
	const TSharedPtr<FJsonObject> OfActor = Ok(TEXT("model_info"), R"({"actor": "Shelf"})");
	const TSharedPtr<FJsonObject> OfAsset = Ok(TEXT("model_info"), Kit);
	for (const TSharedPtr<FJsonObject>& Info : {OfActor, OfAsset})
	{
		EXPECT_FALSE(Info->HasField(TEXT("name"))) << "an asset's summary carries no actor fields";
		EXPECT_FALSE(Info->HasField(TEXT("world_bounds")));
		EXPECT_EQ(Info->GetNumberField(TEXT("triangles")), 12);
		EXPECT_TRUE(SizeOf(Info).Equals(FVector(1, 1, 1), 1e-6));
		EXPECT_EQ(Info->GetStringField(TEXT("asset_path")), TEXT("/Game/Tesku/Models/SM_Wall.SM_Wall"));
		EXPECT_FALSE(Info->GetBoolField(TEXT("nanite")));
		EXPECT_EQ(Info->GetNumberField(TEXT("sockets")), 0);
		EXPECT_EQ(Info->GetNumberField(TEXT("material_slots")), 1);
		EXPECT_GT(Info->GetObjectField(TEXT("collision"))->GetNumberField(TEXT("total")), 0);
	}

	// The actor exists but has nothing to describe, so the message differs from the one for a
	// missing asset.
	AActor* Empty = World()->SpawnActor<AActor>(FVector::ZeroVector, FRotator::ZeroRotator);
	Empty->SetActorLabel(TEXT("Marker"));
	EXPECT_EQ(Message(Run(TEXT("model_info"), R"({"actor": "Marker"})")), "Marker shows no mesh.");
	struct FCase { const char* Params; const char* Message; };
	// Besides a path where nothing is, these are a path with ".." that would lead to the real
	// SM_Wall if it were resolved, and a drive path. Neither may reach an asset, and the message
	// repeats the path as given.
	for (const FCase& Case : {FCase{R"({"asset_path": "/Game/Nothing/SM_None"})", "No Static Mesh at /Game/Nothing/SM_None."},
			 FCase{R"({"asset_path": "/Game/Tesku/../Tesku/Models/SM_Wall"})", "No Static Mesh at /Game/Tesku/../Tesku/Models/SM_Wall."},
			 FCase{R"({"asset_path": "C:/Game/Tesku/Models/SM_Wall"})", "No Static Mesh at C:/Game/Tesku/Models/SM_Wall."}})
	{
		const FTeskuEnvelope Envelope = Run(TEXT("model_info"), Case.Params);
		EXPECT_EQ(Code(Envelope), "not_found") << Case.Params;
		EXPECT_EQ(Message(Envelope), Case.Message);
	}
}

TEST_F(FModelInfoTest, SocketsRoundTripInMetresAndDegrees)
{
	// Lengths are metres in the request and centimetres in the asset, so 0.25 is stored as 25. The
	// third rotation number is yaw. The side socket gives a single scale number, which is listed
	// later as 0.5 on all three axes.
	const TSharedPtr<FJsonObject> Set = Ok(TEXT("set_sockets"), R"({"asset_path": "/Game/Tesku/Models/SM_Wall", "sockets": [
		{"name": "top", "location": [0, 0, 0.25], "rotation_deg": [0, 0, 90]}, {"name": "side", "scale": 0.5}]})");
	EXPECT_EQ(Set->GetStringField(TEXT("asset_path")), TEXT("/Game/Tesku/Models/SM_Wall.SM_Wall"));
	const UStaticMeshSocket* Top = Wall->FindSocket(TEXT("top"));
	ASSERT_NE(Top, nullptr);
	EXPECT_TRUE(Top->RelativeLocation.Equals(FVector(0, 0, 25)));
	EXPECT_NEAR(Top->RelativeRotation.Yaw, 90.0, 1e-9);
	// The sockets are changed in memory only: the package is marked as changed, and no file has
	// been written for it.
	EXPECT_TRUE(Wall->GetOutermost()->IsDirty());
	EXPECT_FALSE(FPackageName::DoesPackageExist(TEXT("/Game/Tesku/Models/SM_Wall")));

	// Listed twice (once without case) and nothing changes: the check comes first.
	const FTeskuEnvelope Twice = Run(TEXT("set_sockets"), R"({"asset_path": "/Game/Tesku/Models/SM_Wall", "replace": true,
		"sockets": [{"name": "Side", "location": [1, 1, 1]}, {"name": "side"}]})");
	EXPECT_EQ(Code(Twice), "invalid_params");
	EXPECT_EQ(Message(Twice), "Socket side is listed twice.");
	// With replace set, a request that got as far as applying would have dropped or rewritten the
	// two sockets.
	EXPECT_EQ(Wall->Sockets.Num(), 2);

	// A socket no level can hold is refused by name before any socket changes.
	const FTeskuEnvelope Far = Run(TEXT("set_sockets"), R"({"asset_path": "/Game/Tesku/Models/SM_Wall", "replace": true,
		"sockets": [{"name": "top", "location": [0, 0, 5]}, {"name": "far", "location": [0, 0, 1e307]}]})");
	// 1e307 is still a finite number of metres, but in centimetres it is 1e309, beyond the largest
	// double of about 1.8e308. The check therefore has to hold for the converted value and not
	// just for the one given.
	EXPECT_EQ(Code(Far), "invalid_params");
	EXPECT_EQ(Message(Far), "Socket far: location holds a number no level can hold; give finite values.");
	EXPECT_EQ(Wall->Sockets.Num(), 2);
	// top comes before far in the refused list with a valid new height of 5 m. It still stands at
	// 25, so the whole list is checked before the first socket is written.
	EXPECT_TRUE(Wall->FindSocket(TEXT("top"))->RelativeLocation.Equals(FVector(0, 0, 25)));

	// Only the rotation of an existing socket changes; the path without its object part is found.
	Ok(TEXT("set_sockets"), R"({"asset_path": "/Game/Tesku/Models/SM_Wall", "sockets": [{"name": "TOP", "rotation_deg": [10, 20, 30]}]})");
	const TSharedPtr<FJsonObject> Listed = Ok(TEXT("list_sockets"), Kit);
	const TArray<TSharedPtr<FJsonValue>>& Sockets = Listed->GetArrayField(TEXT("sockets"));
	ASSERT_EQ(Sockets.Num(), 2);
	const TSharedPtr<FJsonObject> First = Sockets[0]->AsObject();
	// The request said TOP. Socket names are matched without case, so no third socket appears and
	// the stored spelling stays.
	EXPECT_EQ(First->GetStringField(TEXT("name")), TEXT("top"));
	EXPECT_TRUE(VectorOf(First, TEXT("location")).Equals(FVector(0, 0, 0.25), 1e-9));
	EXPECT_TRUE(VectorOf(First, TEXT("rotation_deg")).Equals(FVector(10, 20, 30), 1e-9));
	EXPECT_TRUE(VectorOf(First, TEXT("scale")).Equals(FVector(1, 1, 1), 1e-9));
	EXPECT_TRUE(VectorOf(Sockets[1]->AsObject(), TEXT("scale")).Equals(FVector(0.5, 0.5, 0.5), 1e-9));

	// One undo takes the rotation back.
	ASSERT_TRUE(GEditor->UndoTransaction());
	// The last edit had set yaw to 30; a single undo brings back the 90 of the first request.
	EXPECT_NEAR(Wall->FindSocket(TEXT("top"))->RelativeRotation.Yaw, 90.0, 1e-9);

	// With replace, sockets that are not listed are removed, so side goes. An empty list is valid
	// too and removes them all.
	Ok(TEXT("set_sockets"), R"({"asset_path": "/Game/Tesku/Models/SM_Wall", "replace": true, "sockets": [{"name": "top"}]})");
	ASSERT_EQ(Wall->Sockets.Num(), 1);
	EXPECT_EQ(Wall->Sockets[0]->SocketName, FName(TEXT("top")));
	Ok(TEXT("set_sockets"), R"({"asset_path": "/Game/Tesku/Models/SM_Wall", "replace": true, "sockets": []})");
	EXPECT_EQ(Wall->Sockets.Num(), 0);
	EXPECT_EQ(Ok(TEXT("list_sockets"), Kit)->GetArrayField(TEXT("sockets")).Num(), 0);
}

TEST_F(FModelInfoTest, TheEnginesOwnContentIsReadOnly)
{
	const FTeskuEnvelope Envelope = Run(TEXT("set_sockets"), R"({"asset_path": "/Engine/BasicShapes/Cube", "sockets": [{"name": "top"}]})");
	EXPECT_EQ(Code(Envelope), "read_only");
	EXPECT_EQ(Message(Envelope), "/Engine/BasicShapes/Cube is read-only content.");
	// The cube is the engine's shared asset, so a socket left on it would show up in anything else
	// that uses it. Listing its sockets is still allowed, as that changes nothing.
	EXPECT_EQ(Cube()->Sockets.Num(), 0);
	EXPECT_EQ(Ok(TEXT("list_sockets"), R"({"asset_path": "/Engine/BasicShapes/Cube"})")->GetArrayField(TEXT("sockets")).Num(), 0);
	EXPECT_EQ(Code(Run(TEXT("list_sockets"), R"({"asset_path": "/Game/Missing"})")), "not_found");
}

TEST_F(FModelInfoTest, AKitMovesTheActorsIntoALevelOfItsOwn)
{
	Place(TEXT("Chair A"), FVector(0, 0, 0), Wall);
	Place(TEXT("Chair B"), FVector(200, 0, 0), Wall);
	// A space, a dot and a slash. In an asset path a dot parts the package from the object and a
	// slash starts a folder, so neither can be part of a plain level name.
	for (const char* Name : {"Two Words", "Kit.v2", "Kits/Chairs"})
	{
		const FString Params = FString::Printf(TEXT("{\"actors\": [\"Nobody\"], \"name\": \"%s\"}"), UTF8_TO_TCHAR(Name));
		// The converted text lives only until the end of this statement, so the conversion is made
		// inside the call and not kept in a pointer.
		const FTeskuEnvelope Envelope = Run(TEXT("make_level_instance"), TCHAR_TO_UTF8(*Params));
		EXPECT_EQ(Message(Envelope), "name must be letters, digits, '_' or '-'.") << Name << ": refused before any actor is looked up";
	}
	const FTeskuEnvelope Missing = Run(TEXT("make_level_instance"), R"({"actors": ["Chair A", "Nobody"], "name": "Chairs"})");
	// One unknown name refuses the whole request, although Chair A was there to be moved.
	EXPECT_EQ(Code(Missing), "not_found");
	EXPECT_EQ(TeskuCommands::FindActorsByReference(World(), TEXT("Chair A"), true).Num(), 1) << "nothing moved";

	const TSharedPtr<FJsonObject> Result = Ok(TEXT("make_level_instance"), R"({"actors": ["Chair A", "Chair B"], "name": "Chairs"})");
	EXPECT_EQ(Result->GetStringField(TEXT("level_path")), TEXT("/Game/Tesku/Kits/Chairs"));
	// The request does not mention packed, so this is the default.
	EXPECT_TRUE(Result->GetBoolField(TEXT("packed")));
	EXPECT_EQ(Result->GetStringField(TEXT("class")), APackedLevelActor::StaticClass()->GetName());
	EXPECT_EQ(Result->GetStringField(TEXT("units")), TEXT("m"));
	FString KitFile;
	// Unlike the socket edits, a kit is written to disk at once. The lookup also fills in the
	// file's path, which the next step needs to read its text.
	ASSERT_TRUE(FPackageName::DoesPackageExist(TEXT("/Game/Tesku/Kits/Chairs"), &KitFile));
	FString KitText;
	ASSERT_TRUE(UE::Testing::ReadPackageDocument(KitFile, KitText));
	EXPECT_TRUE(KitText.Contains(TEXT("Chair A")) && KitText.Contains(TEXT("Chair B"))) << "the kit level holds the actors";
	EXPECT_TRUE(TeskuCommands::FindActorsByReference(World(), TEXT("Chair A"), true).IsEmpty()) << "the actors moved into the kit";

	Place(TEXT("Chair C"), FVector(0, 500, 0), Wall);
	// The name is taken by the kit made above. The refusal leaves Chair C in the level, and the
	// next request relies on that.
	const FTeskuEnvelope Again = Run(TEXT("make_level_instance"), R"({"actors": ["Chair C"], "name": "Chairs"})");
	EXPECT_EQ(Code(Again), "exists");
	EXPECT_EQ(Message(Again), "/Game/Tesku/Kits/Chairs already exists.");
	const TSharedPtr<FJsonObject> Loose = Ok(TEXT("make_level_instance"), R"({"actors": ["Chair C"], "name": "Single", "packed": false})");
	// Class names are compared because the packed actor derives from the plain level instance; a
	// test by inheritance would accept either one.
	EXPECT_EQ(Loose->GetStringField(TEXT("class")), ALevelInstance::StaticClass()->GetName());
	EXPECT_FALSE(Loose->GetBoolField(TEXT("packed")));
}

TEST_F(FModelInfoTest, NoKitIsWrittenUnderReadOnlyOrMemoryRoots)
{
	Place(TEXT("Stool"), FVector::ZeroVector, Wall);
	// One root holds the engine's read-only content, the other exists only in memory, so a kit
	// could not be kept under either.
	for (const TCHAR* Root : {TEXT("/Engine/Kits"), TEXT("/Temp")})
	{
		SetContentRoot(Root);
		const FTeskuEnvelope Envelope = Run(TEXT("make_level_instance"), R"({"actors": ["Stool"], "name": "Stools"})");
		EXPECT_EQ(Code(Envelope), "invalid_params") << Utf8(Root);
		// The actor must still be in the level: the root has to be refused before anything is
		// moved, or the stool would be lost with a kit that was never saved.
		EXPECT_EQ(TeskuCommands::FindActorsByReference(World(), TEXT("Stool"), true).Num(), 1) << "the actor stays";
	}
}
