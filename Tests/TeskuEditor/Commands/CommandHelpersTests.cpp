// The shared command helpers: JSON in metres, the parameter readers, safe names and content paths,
// object paths and actor bounds.
#include "ControlToolTest.h"

#include "Commands/TeskuCommandHelpers.h"
#include "Components/BillboardComponent.h"
#include "Components/ChildActorComponent.h"
#include "Components/StaticMeshComponent.h"
#include "Editor/EditorBoot.h"
#include "Selection.h"
#include "TeskuAssetUserData.h"

namespace
{
	// Reads element 0 without a length check, so the value passed in must be a JSON array with at
	// least one entry.
	double CommandHelpersFirst(const TSharedPtr<FJsonValue>& Array) { return Array->AsArray()[0]->AsNumber(); }

	// Parses the text into an object and ignores the parser's own result: text that is not a JSON
	// object leaves the returned pointer null. Callers that build their JSON from pieces should
	// check it before use.
	TSharedPtr<FJsonObject> CommandHelpersParams(const char* Utf8)
	{
		TSharedPtr<FJsonObject> Object;
		FJsonSerializer::Deserialize(TJsonReaderFactory<>::Create(FString(UTF8_TO_TCHAR(Utf8))), Object);
		return Object;
	}
}

TEST(CommandHelpersJson, VectorRoundsToFiveDecimalsHalvesUpWithoutFloatNoise)
{
	struct FCase { double In; double Out; };
	// The large rows guard the scaling step of a rounding. 1e306 times 100000 would be 1e311,
	// beyond the largest double of about 1.8e308, and 1e12 + 0.5 scaled the same way would pass
	// 2^53, where a double no longer holds fractions.
	const FCase Cases[] = {
		{0.000004, 0.0}, {0.000005, 0.00001}, {-0.000005, 0.0}, {-0.000006, -0.00001}, {1.5, 1.5}, {2.0, 2.0},
		// 300 cm in metres, and an angle as a rotation hands it back: the decimal, not its neighbour.
		{300 * 0.01, 3.0}, {3.0000000000000004, 3.0}, {45.00000000000001, 45.0}, {0.1 + 0.2, 0.3}, {-12.345675, -12.34567},
		// Past the fifth decimal's reach the number stays as it is, never infinity.
		{1e12 + 0.5, 1e12 + 0.5}, {1e306, 1e306}, {-1e306, -1e306},
	};
	for (const FCase& Case : Cases)
	{
		// EXPECT_EQ compares the doubles exactly, with no tolerance, so 0.1 + 0.2 has to come back
		// as the very double that the literal 0.3 gives.
		EXPECT_EQ(CommandHelpersFirst(TeskuCommands::VectorToJson(FVector(Case.In, 0, 0))), Case.Out) << Case.In;
	}
	// FRotator takes pitch, yaw, roll, while the JSON array is ordered roll, pitch, yaw. Pitch 20,
	// yaw 30 and roll 10 therefore come out as [10, 20, 30], and three different angles make any
	// swap show.
	const TArray<TSharedPtr<FJsonValue>> Angles = TeskuCommands::RotatorToJson(FRotator(20, 30, 10))->AsArray();
	EXPECT_EQ(Angles[0]->AsNumber(), 10.0);
	EXPECT_EQ(Angles[1]->AsNumber(), 20.0);
	EXPECT_EQ(Angles[2]->AsNumber(), 30.0);
	// The text an agent reads is the short decimal.
	FString Text;
	// The condensed policy writes no whitespace, which lets the whole text be compared as one
	// string. A whole number is expected without a decimal point, as 3 and not 3.0.
	FJsonSerializer::Serialize(TeskuCommands::VectorToJson(FVector(300 * 0.01, 45.00000000000001, 0.1 + 0.2))->AsArray(), TJsonWriterFactory<TCHAR, TCondensedJsonPrintPolicy<TCHAR>>::Create(&Text));
	EXPECT_EQ(Utf8(Text), "[3,45,0.3]");
}

TEST(CommandHelpersJson, BoundsInMetresOrOnlyInvalid)
{
	// The box is given in centimetres: a minimum of -50 reads -0.5 m, the 100 cm width reads 1 m,
	// and the centre height of (0 + 100) / 2 = 50 cm reads 0.5 m.
	const TSharedPtr<FJsonObject> Valid = TeskuCommands::BoundsToJson(FBox(FVector(-50, -50, 0), FVector(50, 50, 100)));
	EXPECT_EQ(Valid->Values.Num(), 4);
	EXPECT_FALSE(Valid->HasField(TEXT("valid")));
	EXPECT_EQ(Valid->GetArrayField(TEXT("min"))[0]->AsNumber(), -0.5);
	EXPECT_EQ(Valid->GetArrayField(TEXT("max"))[2]->AsNumber(), 1.0);
	EXPECT_EQ(Valid->GetArrayField(TEXT("size"))[1]->AsNumber(), 1.0);
	EXPECT_EQ(Valid->GetArrayField(TEXT("center"))[2]->AsNumber(), 0.5);
	// FBox(ForceInit) is a box that no point was ever added to. Its corners mean nothing, so the
	// object must carry the single key "valid" set to false and none of the four measures.
	const TSharedPtr<FJsonObject> Invalid = TeskuCommands::BoundsToJson(FBox(ForceInit));
	EXPECT_EQ(Invalid->Values.Num(), 1);
	EXPECT_FALSE(Invalid->GetBoolField(TEXT("valid")));
	EXPECT_TRUE(TeskuCommands::StringOrNull(FString())->IsNull());
}

// A reader has three outcomes: true when it filled the output, false when the key is missing or
// has the wrong shape, and an error for a number out of range. These rows cover the first two, so
// calling GetValue() directly is valid here.
TEST(CommandHelpersReaders, VectorsScalesAndRotatorsLeaveTheOutputOnFailure)
{
	const TSharedPtr<FJsonObject> Params = CommandHelpersParams(
		R"({"three": [1, 2, 3], "two": [1, 2], "four": [1, 2, 3, 4], "text": [1, "x", 3], "number": 2, "numeric": ["1", 2, 3]})");
	const FVector Sentinel(7, 8, 9);
	// The two flags differ only for "number": ReadScale spreads a single 2 to (2, 2, 2), while
	// ReadVector insists on three elements. "numeric" shows that the text "1" is accepted as the
	// number 1, though "x" is not.
	struct FCase { const TCHAR* Key; bool bVector; bool bScale; FVector Expected; };
	const FCase Cases[] = {
		{TEXT("three"), true, true, FVector(1, 2, 3)},
		{TEXT("two"), false, false, Sentinel},
		{TEXT("four"), false, false, Sentinel},
		{TEXT("text"), false, false, Sentinel},
		{TEXT("number"), false, true, FVector(2, 2, 2)},
		{TEXT("missing"), false, false, Sentinel},
		{TEXT("numeric"), true, true, FVector(1, 2, 3)},
	};
	for (const FCase& Case : Cases)
	{
		FVector Vector = Sentinel;
		EXPECT_EQ(TeskuCommands::ReadVector(Params, Case.Key, Vector).GetValue(), Case.bVector) << Utf8(Case.Key);
		// Expected describes the scale result. In the "number" row it is (2, 2, 2) although the
		// vector read fails, so the vector has to be compared with the sentinel whenever bVector
		// is false.
		EXPECT_EQ(Vector, Case.bVector ? Case.Expected : Sentinel) << Utf8(Case.Key);
		FVector Scale = Sentinel;
		EXPECT_EQ(TeskuCommands::ReadScale(Params, Case.Key, Scale).GetValue(), Case.bScale) << Utf8(Case.Key);
		EXPECT_EQ(Scale, Case.Expected) << Utf8(Case.Key);
	}
	// The array is read as roll, pitch, yaw, the mirror of RotatorToJson: [10, 20, 30] gives pitch
	// 20, yaw 30, roll 10. The failed read that follows must leave that earlier result in place.
	FRotator Rotator(1, 1, 1);
	ASSERT_TRUE(TeskuCommands::ReadRotator(CommandHelpersParams(R"({"r": [10, 20, 30]})"), TEXT("r"), Rotator).GetValue());
	EXPECT_EQ(Rotator, FRotator(20, 30, 10));
	EXPECT_FALSE(TeskuCommands::ReadRotator(Params, TEXT("two"), Rotator).GetValue());
	EXPECT_EQ(Rotator, FRotator(20, 30, 10));
}

TEST(CommandHelpersReaders, NumbersNoLevelCanHoldAreRefusedNamingTheKey)
{
	// 1e306 m is 1e308 cm, still a double; 1e307 m is not. A numeric text of 400 digits reads as infinity.
	const std::string Huge = "\"1" + std::string(400, '0') + "\"";
	// Huge is spliced in as the first element of "text", quotes included, so the overflow arrives
	// through the text-to-number path. In "deep", -1.7e308 is itself a finite double and only the
	// conversion to centimetres takes it out of range; it sits in Z to show that the last
	// component is checked too.
	const std::string Json = std::string(R"({"held": [1e306, -1e306, 0], "far": [1e307, 0, 0], "deep": [0, 0, -1.7e308], "wide": 1e307, "text": [)") + Huge
		+ R"(, 0, 0], "ok": 1e306})";
	const TSharedPtr<FJsonObject> Params = CommandHelpersParams(Json.c_str());
	ASSERT_TRUE(Params.IsValid());
	const FVector Sentinel(7, 8, 9);
	struct FCase { const TCHAR* Key; bool bRefused; };
	const FCase Cases[] = {{TEXT("held"), false}, {TEXT("far"), true}, {TEXT("deep"), true}, {TEXT("text"), true}};
	for (const FCase& Case : Cases)
	{
		FVector Vector = Sentinel;
		FRotator Rotator(1, 2, 3);
		FVector Scale = Sentinel;
		// Every reader gets its own output variable, so each one's promise to leave it alone can
		// be checked separately. The same limit holds for all three, even for rotations, where no
		// conversion from metres takes place.
		const TeskuCommands::FReadResult Results[] = {TeskuCommands::ReadVector(Params, Case.Key, Vector), TeskuCommands::ReadRotator(Params, Case.Key, Rotator),
			TeskuCommands::ReadScale(Params, Case.Key, Scale)};
		for (const TeskuCommands::FReadResult& Result : Results)
		{
			// This has to be an ASSERT: GetError() below may only be called on a result that holds
			// an error.
			ASSERT_EQ(Result.HasError(), Case.bRefused) << Utf8(Case.Key);
			if (!Case.bRefused) { continue; }
			EXPECT_EQ(Result.GetError().EnvelopeCode(), TEXT("invalid_params"));
			// The message opens with the key as the caller wrote it and a space, which tells
			// whoever sent several parameters which one to change.
			EXPECT_TRUE(Result.GetError().Message.StartsWith(FString(Case.Key) + TEXT(" "))) << Utf8(Result.GetError().Message);
		}
		if (Case.bRefused)
		{
			EXPECT_EQ(Vector, Sentinel) << Utf8(Case.Key);
			EXPECT_EQ(Rotator, FRotator(1, 2, 3)) << Utf8(Case.Key);
			EXPECT_EQ(Scale, Sentinel) << Utf8(Case.Key);
		}
	}
	// A single number takes the uniform branch of ReadScale, apart from the array branch tested
	// above, and the same limit must apply there: 1e307 is refused and 1e306 fills all three
	// components.
	FVector Scale = Sentinel;
	EXPECT_TRUE(TeskuCommands::ReadScale(Params, TEXT("wide"), Scale).HasError());
	EXPECT_EQ(Scale, Sentinel);
	EXPECT_TRUE(TeskuCommands::ReadScale(Params, TEXT("ok"), Scale).GetValue());
	EXPECT_EQ(Scale, FVector(1e306));

	// The transform reader stops at the first such part and names it; what is not given stays unset.
	const TValueOrError<FTeskuTransformParams, FTeskuError> Refused = TeskuCommands::ReadTransformParams(CommandHelpersParams(R"({"location": [1, 2, 3], "scale": 1e307})"));
	ASSERT_TRUE(Refused.HasError());
	EXPECT_TRUE(Refused.GetError().Message.StartsWith(TEXT("scale "))) << Utf8(Refused.GetError().Message);
	const TValueOrError<FTeskuTransformParams, FTeskuError> Given = TeskuCommands::ReadTransformParams(CommandHelpersParams(R"({"location": [1, 2, 3]})"));
	ASSERT_TRUE(Given.HasValue());
	EXPECT_EQ(Given.GetValue().LocationM.Get(FVector::ZeroVector), FVector(1, 2, 3));
	EXPECT_FALSE(Given.GetValue().Rotation.IsSet());
	EXPECT_FALSE(Given.GetValue().Scale.IsSet());
	// LocationM stays in metres as it was given, and ToTransform() does the conversion: 1, 2 and 3
	// m become 100, 200 and 300 cm.
	EXPECT_EQ(Given.GetValue().ToTransform().GetTranslation(), FVector(100, 200, 300));
}

TEST(CommandHelpersReaders, ColoursFromSrgbTextOrLinearArrays)
{
	struct FCase { const char* Json; bool bRead; FLinearColor Expected; };
	// An alpha of 0.1 is shared by no successful row, so an output that was not written cannot
	// pass for a colour that was read.
	const FLinearColor Sentinel(0.1f, 0.1f, 0.1f, 0.1f);
	// Hex text is sRGB and has to be decoded, not merely divided: 128 becomes about 0.216 in
	// linear light, where 128 / 255 would give about 0.502.
	const FLinearColor Grey = FLinearColor::FromSRGBColor(FColor(128, 128, 128));
	// Alpha is not decoded as sRGB: hex 80 is 128, read as 128 / 255. Without an alpha, text and
	// arrays both get 1. Array numbers are taken as linear and are not clamped, so 2 and -1
	// survive. Only six or eight digits after the # count, and three or four array elements.
	const FCase Cases[] = {
		{R"("#FF0000")", true, FLinearColor(1, 0, 0, 1)},
		{R"("#ff000080")", true, FLinearColor(1, 0, 0, 128 / 255.0f)},
		{R"("#808080")", true, FLinearColor(Grey.R, Grey.G, Grey.B, 1)},
		{R"([0.2, 0.4, 0.6])", true, FLinearColor(0.2f, 0.4f, 0.6f, 1)},
		{R"([2, -1, 0.5, 0.25])", true, FLinearColor(2, -1, 0.5f, 0.25f)},
		{R"("ff0000")", false, Sentinel},
		{R"("#f00")", false, Sentinel},
		{R"("#ff00000")", false, Sentinel},
		{R"([1, 0])", false, Sentinel},
		{R"([1, 0, 0, 1, 1])", false, Sentinel},
		{R"([1, "x", 0])", false, Sentinel},
		{R"(1)", false, Sentinel},
		{R"(true)", false, Sentinel},
		{R"({"r": 1})", false, Sentinel},
		{R"(null)", false, Sentinel},
	};
	for (const FCase& Case : Cases)
	{
		// The parser helper reads objects only, so each bare value is wrapped under "v" and then
		// taken out again as the JSON value that ParseColor expects.
		const std::string Wrapped = std::string("{\"v\": ") + Case.Json + "}";
		FLinearColor Colour = Sentinel;
		EXPECT_EQ(TeskuCommands::ParseColor(CommandHelpersParams(Wrapped.c_str())->TryGetField(TEXT("v")), Colour), Case.bRead) << Case.Json;
		EXPECT_TRUE(Colour.Equals(Case.Expected, 1e-6f)) << Case.Json;
	}
}

TEST(CommandHelpersReaders, NameListsSkipEmptyAndRepeatedNames)
{
	// The single key is read before the list. Lamp comes first, "lamp" repeats it without regard
	// to case, the empty name is dropped, Desk is added and "DESK" repeats it, which leaves two
	// names in the order they first appeared.
	const TArray<FString> Names = TeskuCommands::ReadNameList(CommandHelpersParams(R"({"actor": "Lamp", "actors": ["lamp", "", "Desk", "DESK"]})"),
		TEXT("actor"), TEXT("actors"));
	EXPECT_EQ(Names, TArray<FString>({TEXT("Lamp"), TEXT("Desk")}));
	EXPECT_TRUE(TeskuCommands::ReadNameList(nullptr, TEXT("actor"), TEXT("actors")).IsEmpty());
}

TEST(CommandHelpersChecks, SafeNamesAndContentPathsAtTheirBounds)
{
	struct FCase { FString Text; bool bName; bool bPath; };
	// Both limits are tested on each side. A name may have 100 characters and not 101; a path may
	// have 250, here the slash plus 249 letters, and not 251. A path also needs its leading slash
	// and may not hold "..", an empty segment, a colon or a backslash.
	const FCase Cases[] = {
		{FString(), false, false},
		{TEXT("Mug_01-b"), true, false},
		{FString::ChrN(100, TEXT('a')), true, false},
		{FString::ChrN(101, TEXT('a')), false, false},
		{TEXT("two words"), false, false},
		{TEXT("Caf\u00e9"), false, false},
		{TEXT("/Game/Props"), false, true},
		{TEXT("Game/Props"), false, false},
		{TEXT("/Game/../Props"), false, false},
		{TEXT("/Game//Props"), false, false},
		{TEXT("/Game/C:/Props"), false, false},
		{TEXT("/Game\\Props"), false, false},
		{TEXT("/") + FString::ChrN(249, TEXT('a')), false, true},
		{TEXT("/") + FString::ChrN(250, TEXT('a')), false, false},
	};
	for (const FCase& Case : Cases)
	{
		EXPECT_EQ(TeskuCommands::IsSafeName(Case.Text), Case.bName) << Utf8(Case.Text);
		EXPECT_EQ(TeskuCommands::IsSafeContentPath(Case.Text), Case.bPath) << Utf8(Case.Text);
	}
}

TEST(CommandHelpersChecks, ObjectPaths)
{
	struct FCase { const TCHAR* In; const TCHAR* Out; };
	// A path without an object part gets its last segment repeated after a dot. A trailing slash
	// leaves no segment to repeat, a bare name has no package, and a dot in a folder name is
	// enough to leave the path as it is; these are only trimmed.
	const FCase Cases[] = {
		{TEXT("  /Game/Props/SM_Mug  "), TEXT("/Game/Props/SM_Mug.SM_Mug")},
		{TEXT("/Game/Props/SM_Mug.SM_Mug"), TEXT("/Game/Props/SM_Mug.SM_Mug")},
		{TEXT(" /Game/Props/ "), TEXT("/Game/Props/")},
		{TEXT("/Game/My.Folder/SM_Mug"), TEXT("/Game/My.Folder/SM_Mug")},
		{TEXT("SM_Mug"), TEXT("SM_Mug")},
	};
	// Both sides are compared as Utf8 text because FString's own == ignores case.
	for (const FCase& Case : Cases) { EXPECT_EQ(Utf8(TeskuCommands::ToObjectPath(Case.In)), Utf8(Case.Out)) << Utf8(Case.In); }
}

using FCommandHelpersWorldTest = FControlToolTest;

TEST_F(FCommandHelpersWorldTest, ActorObjectKeysInOrderInMetres)
{
	AStaticMeshActor* Actor = Place(TEXT("Crate"), FVector(150, 0, 0));
	Actor->SetActorScale3D(FVector(2));
	const TSharedPtr<FJsonObject> Json = TeskuCommands::ActorToJson(*Actor);
	TArray<FString> Keys;
	Json->Values.GetKeys(Keys);
	// The list is compared in order, so adding, removing or moving a key in ActorToJson means
	// changing it here. "parent" is present even though this actor has none, and "tesku" is absent
	// because the cube has no record.
	EXPECT_EQ(Keys, TArray<FString>({TEXT("name"), TEXT("actor_name"), TEXT("actor_path"), TEXT("class"), TEXT("folder"), TEXT("location"),
		TEXT("rotation_deg"), TEXT("scale"), TEXT("parent"), TEXT("hidden"), TEXT("selected"), TEXT("asset_path")}));
	EXPECT_EQ(VectorOf(Json, TEXT("location")), FVector(1.5, 0, 0));
	EXPECT_EQ(VectorOf(Json, TEXT("scale")), FVector(2, 2, 2));
	// An actor outside any folder has an empty FName as its folder path, and that name prints as
	// "None".
	EXPECT_EQ(Utf8(Json->GetStringField(TEXT("folder"))), "None");
	EXPECT_EQ(Utf8(Json->GetStringField(TEXT("class"))), "StaticMeshActor");
	EXPECT_EQ(Utf8(Json->GetStringField(TEXT("asset_path"))), "/Engine/BasicShapes/Cube.Cube");

	// A rootless actor reports the identity transform; a record on the mesh adds "tesku".
	AActor* Bare = World()->SpawnActor<AActor>(FVector::ZeroVector, FRotator::ZeroRotator);
	const TSharedPtr<FJsonObject> BareJson = TeskuCommands::ActorToJson(*Bare);
	EXPECT_EQ(VectorOf(BareJson, TEXT("location")), FVector::ZeroVector);
	EXPECT_EQ(VectorOf(BareJson, TEXT("scale")), FVector::OneVector);
	EXPECT_FALSE(BareJson->HasField(TEXT("asset_path")));

	UStaticMesh* Mesh = NewObject<UStaticMesh>(CreatePackage(TEXT("/Game/Props/SM_Record")), TEXT("SM_Record"), RF_Public | RF_Standalone);
	UTeskuAssetUserData* Record = NewObject<UTeskuAssetUserData>(Mesh);
	Record->AssetId = TEXT("asset-1");
	Record->DisplayName = TEXT("Record");
	Record->bMinted = true;
	// The record hangs on the mesh asset and not on the actor, so ActorToJson has to go through
	// the actor's mesh to find it.
	Mesh->AddAssetUserData(Record);
	const TSharedPtr<FJsonObject> WithRecord = TeskuCommands::ActorToJson(*Place(TEXT("Recorded"), FVector::ZeroVector, Mesh));
	const TSharedPtr<FJsonObject> Tesku = WithRecord->GetObjectField(TEXT("tesku"));
	EXPECT_EQ(Utf8(Tesku->GetStringField(TEXT("asset_id"))), "asset-1");
	EXPECT_EQ(Utf8(Tesku->GetStringField(TEXT("display_name"))), "Record");
	EXPECT_TRUE(Tesku->GetBoolField(TEXT("minted")));
}

TEST_F(FCommandHelpersWorldTest, BoundsLeaveOutHelpersAndIncludeChildActors)
{
	// Only a billboard: the engine's own box of the components is the answer.
	AActor* Marker = World()->SpawnActor<AActor>(FVector::ZeroVector, FRotator::ZeroRotator);
	UBillboardComponent* Sprite = NewObject<UBillboardComponent>(Marker, TEXT("Sprite"));
	Marker->SetRootComponent(Sprite);
	Marker->AddInstanceComponent(Sprite);
	Sprite->RegisterComponent();
	// Once the billboard is left out nothing remains to measure, so the function falls back to the
	// engine's box instead of returning an invalid one.
	const FBox MarkerBox = TeskuCommands::ComputeActorBounds(Marker);
	EXPECT_TRUE(MarkerBox.IsValid);
	EXPECT_EQ(MarkerBox, Marker->GetComponentsBoundingBox(true, true));

	// A tagged second mesh does not widen the box of the cube.
	AStaticMeshActor* Cube = Place(TEXT("Cube"));
	const FBox CubeBox = TeskuCommands::ComputeActorBounds(Cube);
	UStaticMeshComponent* Far = NewObject<UStaticMeshComponent>(Cube, TEXT("Far"));
	Far->SetStaticMesh(Cube->GetStaticMeshComponent()->GetStaticMesh());
	Far->SetupAttachment(Cube->GetRootComponent());
	Far->SetRelativeLocation(FVector(1000, 0, 0));
	// Without this tag the second cube, centred 1000 cm away, would stretch the box to X = 1050.
	Far->ComponentTags.Add(TEXT("TeskuNotBounds"));
	Cube->AddInstanceComponent(Far);
	Far->RegisterComponent();
	EXPECT_EQ(TeskuCommands::ComputeActorBounds(Cube), CubeBox);
	EXPECT_TRUE(CubeBox.Min.Equals(FVector(-50), 1e-6));

	// A child actor's mesh is included.
	UChildActorComponent* ChildComponent = NewObject<UChildActorComponent>(Cube, TEXT("Child"));
	ChildComponent->SetupAttachment(Cube->GetRootComponent());
	ChildComponent->SetRelativeLocation(FVector(0, 0, 500));
	Cube->AddInstanceComponent(ChildComponent);
	ChildComponent->RegisterComponent();
	// Setting the class on a registered component spawns the child at once. It starts with no
	// mesh, so one is assigned below before the bounds are taken.
	ChildComponent->SetChildActorClass(AStaticMeshActor::StaticClass());
	AStaticMeshActor* Child = Cast<AStaticMeshActor>(ChildComponent->GetChildActor());
	ASSERT_NE(Child, nullptr);
	Child->GetStaticMeshComponent()->SetStaticMesh(Cube->GetStaticMeshComponent()->GetStaticMesh());
	const FBox WithChild = TeskuCommands::ComputeActorBounds(Cube);
	// The child's cube is centred at Z = 500 and reaches 50 cm further, hence 550. X still ends at
	// 50, which shows that the tagged mesh stays excluded when children are counted.
	EXPECT_NEAR(WithChild.Max.Z, 550, 1e-6);
	EXPECT_NEAR(WithChild.Max.X, 50, 1e-6);
	EXPECT_FALSE(TeskuCommands::ComputeActorBounds(nullptr).IsValid);
}
