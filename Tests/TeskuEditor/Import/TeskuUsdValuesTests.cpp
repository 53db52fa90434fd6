// How package values become fields: the conversions, the authored reads, the texture shader behind
// an input and where texture bytes may come from.
#include "Import/TeskuUsdValues.h"
#include "StageImportTestSupport.h"

#include "Dom/JsonObject.h"
#include "Serialization/JsonSerializer.h"
#include "Policies/CondensedJsonPrintPolicy.h"
#include "Serialization/JsonWriter.h"
#include "pxr/base/gf/half.h"
#include "pxr/base/vt/types.h"
#include "pxr/usd/sdf/assetPath.h"
#include "pxr/usd/usdShade/material.h"

#include <cmath>
#include <filesystem>

using FUsdValuesTest = FStageImportTest;

namespace
{
	// Gives the condensed text of a JSON value, so that a whole tree can be compared with one
	// literal without regard to line breaks or indentation.
	FString ValuesJsonText(const TSharedPtr<FJsonValue>& Value)
	{
		FString Out;
		const TSharedRef<TJsonWriter<TCHAR, TCondensedJsonPrintPolicy<TCHAR>>> Writer = TJsonWriterFactory<TCHAR, TCondensedJsonPrintPolicy<TCHAR>>::Create(&Out);
		FJsonSerializer::Serialize(Value, FString(), Writer);
		return Out;
	}
}

TEST(FUsdValuesConversionTest, NumbersComeFromNumericTypesOnlyAndMustBeFinite)
{
	// Expected is compared only where bRead is true; a refused value is checked against the
	// starting number instead.
	struct FCase
	{
		const char* Name;
		pxr::VtValue Value;
		bool bRead;
		double Expected;
	};
	// The int64 case, 1 << 40 or 1099511627776, does not fit in 32 bits but is exact in a double,
	// so a conversion that narrows on the way fails here. A bool counts as a number (true is 1),
	// while an unsigned char does not. Text such as "5" is never parsed.
	const FCase Cases[] = {
		{"float", pxr::VtValue(0.5f), true, 0.5},
		{"double", pxr::VtValue(2.25), true, 2.25},
		{"half", pxr::VtValue(pxr::GfHalf(1.5f)), true, 1.5},
		{"int", pxr::VtValue(-3), true, -3},
		{"uint", pxr::VtValue(7u), true, 7},
		{"int64", pxr::VtValue(int64_t(1) << 40), true, double(int64_t(1) << 40)},
		{"uint64", pxr::VtValue(uint64_t(9)), true, 9},
		{"true", pxr::VtValue(true), true, 1},
		{"false", pxr::VtValue(false), true, 0},
		{"uchar", pxr::VtValue((unsigned char)4), false, 0},
		{"string", pxr::VtValue(std::string("5")), false, 0},
		{"vector", pxr::VtValue(pxr::GfVec3f(1, 2, 3)), false, 0},
		{"array", pxr::VtValue(pxr::VtFloatArray{1.0f}), false, 0},
		{"NaN", pxr::VtValue(std::nanf("")), false, 0},
		{"infinity", pxr::VtValue(HUGE_VAL), false, 0},
		{"empty", pxr::VtValue(), false, 0},
	};
	for (const FCase& Case : Cases)
	{
		SCOPED_TRACE(Case.Name);
		// No case expects -99, so finding it again after a refusal shows that the conversion left
		// the caller's number alone.
		double Number = -99;
		EXPECT_EQ(FTeskuUsdValues::UsdValueToDouble(Case.Value, Number), Case.bRead);
		EXPECT_EQ(Number, Case.bRead ? Case.Expected : -99.0);
	}
}

TEST(FUsdValuesConversionTest, TextsVectorsAndListsTakeTheirOwnTypes)
{
	FString Text;
	// The bytes are UTF-8 for the two non-ASCII letters. The literal is split before the last "e"
	// because a hex escape takes every hex digit that follows it, and "e" is one.
	EXPECT_TRUE(FTeskuUsdValues::UsdValueToString(pxr::VtValue(std::string("Gr\xc3\xb6\xc3\x9f" "e")), Text));
	EXPECT_EQ(Text, FString(TEXT("Gr\u00f6\u00dfe")));
	EXPECT_TRUE(FTeskuUsdValues::UsdValueToString(pxr::VtValue(pxr::TfToken("mug")), Text));
	EXPECT_EQ(Text, FString(TEXT("mug")));
	EXPECT_TRUE(FTeskuUsdValues::UsdValueToString(pxr::VtValue(pxr::SdfAssetPath("textures/a.png", "/abs/pkg.usdz[textures/a.png]")), Text));
	EXPECT_EQ(Text, FString(TEXT("textures/a.png"))) << "as written, never where it resolved";
	EXPECT_FALSE(FTeskuUsdValues::UsdValueToString(pxr::VtValue(3), Text));

	// Entries are trimmed and those left empty are dropped: "  cup ", "" and "mug" give two
	// entries, not three.
	EXPECT_EQ(FTeskuUsdValues::UsdValueToStrings(pxr::VtValue(pxr::VtTokenArray{pxr::TfToken("  cup "), pxr::TfToken(""), pxr::TfToken("mug")})),
		TArray<FString>({TEXT("cup"), TEXT("mug")}));
	EXPECT_EQ(FTeskuUsdValues::UsdValueToStrings(pxr::VtValue(pxr::VtStringArray{"a", " "})), TArray<FString>({TEXT("a")}));
	// A single string gives a list of one, trimmed in the same way, whereas a number gives an
	// empty list.
	EXPECT_EQ(FTeskuUsdValues::UsdValueToStrings(pxr::VtValue(std::string(" one "))), TArray<FString>({TEXT("one")}));
	EXPECT_TRUE(FTeskuUsdValues::UsdValueToStrings(pxr::VtValue(4)).IsEmpty());

	FVector Vector;
	EXPECT_TRUE(FTeskuUsdValues::UsdValueToVector(pxr::VtValue(pxr::GfVec3f(0.2f, 0.4f, 0.6f)), Vector));
	// The tolerance is needed because 0.2f widened to double is not the double 0.2. The vectors
	// below use values exact in every width and are compared exactly.
	EXPECT_TRUE(Vector.Equals(FVector(0.2, 0.4, 0.6), 1e-6));
	EXPECT_TRUE(FTeskuUsdValues::UsdValueToVector(pxr::VtValue(pxr::GfVec3d(1, -2, 3)), Vector));
	EXPECT_EQ(Vector, FVector(1, -2, 3)) << "no axis or unit change";
	EXPECT_TRUE(FTeskuUsdValues::UsdValueToVector(pxr::VtValue(pxr::GfVec3h(pxr::GfHalf(0.5f), pxr::GfHalf(1.0f), pxr::GfHalf(2.0f))), Vector));
	EXPECT_EQ(Vector, FVector(0.5, 1, 2));
	// A lone number is spread over all three components, but a vector of two is refused, not
	// padded.
	EXPECT_TRUE(FTeskuUsdValues::UsdValueToVector(pxr::VtValue(2), Vector));
	EXPECT_EQ(Vector, FVector(2, 2, 2));
	EXPECT_FALSE(FTeskuUsdValues::UsdValueToVector(pxr::VtValue(pxr::GfVec2f(1, 2)), Vector));
}

TEST(FUsdValuesConversionTest, JsonIsCappedInDepthAndTakesOnlyWhatHasAForm)
{
	// Wraps a string in seventeen dictionaries. With the outermost at depth 0 the innermost
	// dictionary is at depth 16 and is still written, and the string at depth 17 is the first
	// value past the cap.
	pxr::VtValue Deep(std::string("bottom"));
	for (int32 Level = 0; Level < 17; ++Level)
	{
		pxr::VtDictionary Wrapper;
		Wrapper["d"] = Deep;
		Deep = pxr::VtValue(Wrapper);
	}
	FString DeepText = ValuesJsonText(FTeskuUsdValues::UsdValueToJson(Deep, 0));
	EXPECT_TRUE(DeepText.EndsWith(TEXT("{\"d\":null}}}}}}}}}}}}}}}}}"))) << DeepText.ToUtf8();
	EXPECT_FALSE(DeepText.Contains(TEXT("bottom"))) << "seventeen levels below the top is null";

	struct FCase
	{
		const char* Name;
		pxr::VtValue Value;
		const TCHAR* Json;
	};
	// VtDictionary keeps its keys sorted, so the order of the members in the expected text is
	// stable. The entry " a " also shows that strings in a list are trimmed on the way to JSON.
	pxr::VtDictionary Dictionary;
	Dictionary["density"] = pxr::VtValue(0.8);
	Dictionary["name"] = pxr::VtValue(pxr::TfToken("oak"));
	Dictionary["tags"] = pxr::VtValue(pxr::VtStringArray{" a ", "b"});
	// Two kinds of "no form" are told apart: the int64 array gives an empty list, while a vector,
	// NaN and an empty value give null.
	const FCase Cases[] = {
		{"NaN", pxr::VtValue(std::nanf("")), TEXT("null")},
		{"bool", pxr::VtValue(true), TEXT("true")},
		{"int", pxr::VtValue(3), TEXT("3")},
		{"token", pxr::VtValue(pxr::TfToken("x")), TEXT("\"x\"")},
		{"dictionary", pxr::VtValue(Dictionary), TEXT("{\"density\":0.8,\"name\":\"oak\",\"tags\":[\"a\",\"b\"]}")},
		{"value array", pxr::VtValue(pxr::VtValueArray{pxr::VtValue(1), pxr::VtValue(std::string("two"))}), TEXT("[1,\"two\"]")},
		{"int64 array", pxr::VtValue(pxr::VtInt64Array{1, 2}), TEXT("[]")},
		{"double array", pxr::VtValue(pxr::VtDoubleArray{0.5, 2}), TEXT("[0.5,2]")},
		{"int array", pxr::VtValue(pxr::VtIntArray{4}), TEXT("[4]")},
		{"bool array", pxr::VtValue(pxr::VtBoolArray{true, false}), TEXT("[true,false]")},
		{"vector", pxr::VtValue(pxr::GfVec3f(1, 2, 3)), TEXT("null")},
		{"empty", pxr::VtValue(), TEXT("null")},
	};
	for (const FCase& Case : Cases)
	{
		SCOPED_TRACE(Case.Name);
		const TSharedPtr<FJsonValue> Json = FTeskuUsdValues::UsdValueToJson(Case.Value, 0);
		// Stops before the value is serialized: a value without a form has to come back as a JSON
		// null object, not as a null pointer.
		ASSERT_TRUE(Json.IsValid()) << "never empty";
		EXPECT_EQ(ValuesJsonText(Json), FString(Case.Json));
	}
}

TEST_F(FUsdValuesTest, AuthoredReadsTakeOnlyAuthoredValuesOfTheirTypes)
{
	// Applying the physics schema gives the prim a physics:rigidBodyEnabled attribute that has
	// only the schema's fallback, while physics:kinematicEnabled is authored here as 0. The plain
	// attributes cover the types and edge values read below.
	const FString Path = WritePackage(R"(#usda 1.0
def Xform "Root" (
    prepend apiSchemas = ["PhysicsRigidBodyAPI"]
)
{
    bool physics:kinematicEnabled = 0
    float flag = 0.5
    int zero = 0
    float tiny = 0.000000001
    token word = "convexHull"
    string text = "hello"
    float3 vector = (1, 2, 3)
    double notANumber = nan
}
)");
	const UE::FUsdStage Stage = Open(Path);
	ASSERT_TRUE(Stage);
	// Raw pxr objects must be allocated and freed under the USD allocator. Locals are destroyed in
	// reverse order, so declaring this before Root lets Root go while the scope is still active.
	FScopedUsdAllocs Allocs;
	const pxr::UsdPrim Root = Stage->GetPrimAtPath(pxr::SdfPath("/Root"));
	// A name the prim lacks gives an invalid attribute, which the reads have to take as not
	// authored.
	auto Attr = [&Root](const char* Name) { return Root.GetAttribute(pxr::TfToken(Name)); };
	EXPECT_FALSE(FTeskuUsdValues::ReadAuthoredBool(Attr("physics:kinematicEnabled"), true));
	// Asked with both defaults, because the schema's own fallback is true: the first answer alone
	// would not show whether the default or the fallback was returned.
	EXPECT_TRUE(FTeskuUsdValues::ReadAuthoredBool(Attr("physics:rigidBodyEnabled"), true)) << "a fallback is not authored: the default";
	EXPECT_FALSE(FTeskuUsdValues::ReadAuthoredBool(Attr("physics:rigidBodyEnabled"), false));
	// Numbers are read as flags: 0.5 is true, 0 is false, and 0.000000001 is near enough to zero
	// to be false. Each default is the opposite of the expected answer, so falling back to it
	// would fail.
	EXPECT_TRUE(FTeskuUsdValues::ReadAuthoredBool(Attr("flag"), false));
	EXPECT_FALSE(FTeskuUsdValues::ReadAuthoredBool(Attr("zero"), true));
	EXPECT_FALSE(FTeskuUsdValues::ReadAuthoredBool(Attr("tiny"), true));
	EXPECT_TRUE(FTeskuUsdValues::ReadAuthoredBool(Attr("text"), true)) << "text is neither: the default";
	EXPECT_TRUE(FTeskuUsdValues::ReadAuthoredBool(Attr("missing"), true));

	// Starts at a value other than 0, so that the authored 0 below can be told from a number that
	// was never written.
	double Number = -1;
	EXPECT_TRUE(FTeskuUsdValues::ReadAuthoredNumber(Attr("zero"), Number));
	EXPECT_EQ(Number, 0.0) << "an authored 0 is read";
	EXPECT_FALSE(FTeskuUsdValues::ReadAuthoredNumber(Attr("notANumber"), Number));
	EXPECT_FALSE(FTeskuUsdValues::ReadAuthoredNumber(Attr("vector"), Number));
	EXPECT_FALSE(FTeskuUsdValues::ReadAuthoredNumber(Attr("missing"), Number));
	FString Text;
	EXPECT_TRUE(FTeskuUsdValues::ReadAuthoredString(Attr("word"), Text));
	EXPECT_EQ(Text, FString(TEXT("convexHull")));
	EXPECT_FALSE(FTeskuUsdValues::ReadAuthoredString(Attr("flag"), Text));
}

TEST_F(FUsdValuesTest, ATextureIsFoundThroughAtMostFourShaders)
{
	// Chains of pass-through shaders ending in a texture; the input is at the surface's diffuseColor.
	auto Chain = [](int32 Shaders, bool bByOutputName)
	{
		// The surface is connected to S1 in every chain, so the first shader the search meets is
		// S1.
		std::string Text = "#usda 1.0\ndef Material \"Mat\"\n{\n    def Shader \"Surface\"\n    {\n        uniform token info:id = \"UsdPreviewSurface\"\n"
			"        color3f inputs:diffuseColor.connect = </Mat/S1.outputs:rgb>\n    }\n";
		// Writes the pass-through shaders S1 to S(n-1), each connected to the next. With one
		// shader the loop writes nothing and S1 is the texture itself; with four, S1 to S3 pass
		// through and S4 is the texture.
		for (int32 Index = 1; Index < Shaders; ++Index)
		{
			const std::string Next = "/Mat/S" + std::to_string(Index + 1) + ".outputs:rgb";
			// The pass-through's input either carries the name of the output it feeds, "rgb", or
			// an unrelated one, "in"; the search has to get through both.
			Text += "    def Shader \"S" + std::to_string(Index) + "\"\n    {\n        uniform token info:id = \"UsdTransform2d\"\n        float3 inputs:" +
				(bByOutputName ? "rgb" : "in") + ".connect = <" + Next + ">\n        float3 outputs:rgb\n    }\n";
		}
		Text += "    def Shader \"S" + std::to_string(Shaders) + "\"\n    {\n        uniform token info:id = \"UsdUVTexture\"\n        asset inputs:file = @a.png@\n        float3 outputs:rgb\n    }\n}\n";
		return Text;
	};
	struct FCase
	{
		int32 Shaders;
		bool bByOutputName;
		bool bFound;
	};
	// The texture counts towards the limit: three pass-through shaders and a texture are found,
	// four and a texture are not, whichever way the inputs are named.
	const FCase Cases[] = {{1, true, true}, {4, true, true}, {4, false, true}, {5, true, false}, {5, false, false}};
	for (const FCase& Case : Cases)
	{
		SCOPED_TRACE(std::to_string(Case.Shaders) + (Case.bByOutputName ? " by output name" : " through in"));
		const FString Path = WritePackage(Chain(Case.Shaders, Case.bByOutputName));
		const UE::FUsdStage Stage = Open(Path);
		ASSERT_TRUE(Stage);
		FScopedUsdAllocs Allocs;
		const pxr::UsdShadeShader Surface(Stage->GetPrimAtPath(pxr::SdfPath("/Mat/Surface")));
		const pxr::UsdShadeShader Texture = FTeskuUsdValues::FindConnectedUvTexture(Surface.GetInput(pxr::TfToken("diffuseColor")));
		EXPECT_EQ(Texture.GetPrim().IsValid(), Case.bFound);
		if (Case.bFound)
		{
			// The shader found must be the last of the chain, for instance /Mat/S4 for four, not a
			// pass-through on the way to it.
			EXPECT_EQ(Texture.GetPrim().GetPath(), pxr::SdfPath("/Mat/S" + std::to_string(Case.Shaders)));
		}
	}
}

TEST_F(FUsdValuesTest, TextureBytesComeOnlyFromInsideThePackageOrTheLayersFolder)
{
	// Only the signature is that of a PNG and no picture follows, so the reads below succeed
	// without the bytes being decoded.
	const std::string Png = std::string("\x89PNG\r\n\x1a\n", 8) + "pixels";
	UsdTestWriter::WriteFile((Project / TEXT("beside.png")).ToUtf8(), Png);
	std::filesystem::create_directories((Project / TEXT("sub")).ToUtf8());
	UsdTestWriter::WriteFile((Project / TEXT("sub/inner.png")).ToUtf8(), Png);
	// Lies next to the project folder and starts with its full path as text: a folder "x" gives
	// "x-outside.png". A check that compares prefixes without a separator would take it for a file
	// inside.
	const FString Outside = FPaths::GetPath(Project.Path()) / (FPaths::GetCleanFilename(Project.Path()) + TEXT("-outside.png"));
	UsdTestWriter::WriteFile(Outside.ToUtf8(), Png);
	std::error_code Ignored;
	// The overload with an error code does not throw where links cannot be made. The link case
	// then names a missing file, which has to be refused as well.
	std::filesystem::create_symlink(Outside.ToUtf8(), (Project / TEXT("link.png")).ToUtf8(), Ignored);
	const FString Layer = Project / TEXT("package.usda");
	UsdTestWriter::WriteFile(Layer.ToUtf8(), "#usda 1.0\n");
	const FString Package = WriteUsdFixture(Project.Path(), TEXT("crate"), "#usda 1.0\ndef Xform \"World\"\n{\n}\n", EUsdFixtureForm::Package,
		{{"textures/albedo.png", Png}});
	// Holds an entry of the same name and content as the first package, so only the package it
	// belongs to can be the reason for refusing it.
	const FString OtherPackage = WriteUsdFixture(Project.Path(), TEXT("other"), "#usda 1.0\ndef Xform \"World\"\n{\n}\n", EUsdFixtureForm::Package,
		{{"textures/albedo.png", Png}});

	// PackageFile is the layer or package being imported. It decides both which package's entries
	// may be read and which folder loose files must lie in.
	struct FCase
	{
		const TCHAR* Name;
		FString Resolved;
		FString PackageFile;
		bool bRead;
	};
	// The climbing path starts inside the folder and leaves it: "sub/../../" ends in the project's
	// parent, where the outside file lies. The device does lie in its layer's folder, so it has to
	// be refused for not being a regular file; reading it would never end.
	const FCase Cases[] = {
		{TEXT("an entry of the package"), Package + TEXT("[textures/albedo.png]"), Package, true},
		{TEXT("a missing entry"), Package + TEXT("[textures/none.png]"), Package, false},
		{TEXT("an entry of another package"), OtherPackage + TEXT("[textures/albedo.png]"), Package, false},
		{TEXT("a file beside the layer"), Project / TEXT("beside.png"), Layer, true},
		{TEXT("a file below the layer"), Project / TEXT("sub/inner.png"), Layer, true},
		{TEXT("a file beside a package"), Project / TEXT("beside.png"), Package, true},
		{TEXT("a file outside the folder"), Outside, Layer, false},
		{TEXT("a climbing path"), Project / TEXT("sub/../../") + FPaths::GetCleanFilename(Outside), Layer, false},
		{TEXT("a link leading outside"), Project / TEXT("link.png"), Layer, false},
		{TEXT("an absolute system file"), TEXT("/etc/hostname"), Layer, false},
		{TEXT("a device"), TEXT("/dev/zero"), TEXT("/dev/package.usda"), false},
		{TEXT("a folder"), Project / TEXT("sub"), Layer, false},
		{TEXT("nothing"), FString(), Layer, false},
	};
	for (const FCase& Case : Cases)
	{
		SCOPED_TRACE(FString(Case.Name).ToUtf8());
		TArray<uint8> Bytes;
		// One byte is left in the array on purpose: a failed read must empty it, and a successful
		// one must replace it instead of appending.
		Bytes.Add(1);
		FScopedUsdAllocs Allocs;
		EXPECT_EQ(FTeskuUsdValues::ReadTextureBytes(Case.Resolved, Case.PackageFile, Bytes), Case.bRead);
		if (Case.bRead)
		{
			// Stops here on a wrong length, so that the index below cannot run past the end.
			ASSERT_EQ(Bytes.Num(), static_cast<int32>(Png.size()));
			EXPECT_EQ(Bytes[0], 0x89);
		}
		else
		{
			EXPECT_TRUE(Bytes.IsEmpty());
		}
	}
}
