// The recipe commands' records: the module's start-up registration, group, flags, descriptions,
// schemas (key order and limits), the remote policy, and the registry's refusals of bad parameters.
#include "RecipeCommandsTest.h"

#include <gmock/gmock.h>
#include <string>
#include "Commands/TeskuCommandRegistry.h"
#include "Commands/TeskuPolicy.h"
#include "Commands/TeskuRecipeCommands.h"
#include "Modules/ModuleManager.h"
#include "Policies/CondensedJsonPrintPolicy.h"
#include "Serialization/JsonSerializer.h"
#include "Serialization/JsonWriter.h"
#include "TeskuTestHelpers.h"

using testing::HasSubstr;

namespace RecipeCommandsTests
{
	// Pins down the public contract of the three recipe commands through the shared command
	// registry. Records are looked up by name and compared field by field, with their schemas
	// compared as condensed JSON text. Parameters are then sent first to the registry's validation
	// and, when a refusal is expected, through a full run that must answer with the same refusal.
	// Valid input and remote callers are followed as far as the handler's own reply. The registry
	// is global state, so the start-up case empties it before loading the module.
	FString Condensed(const TSharedPtr<FJsonObject>& Object)
	{
		FString Text;
		const TSharedRef<TJsonWriter<TCHAR, TCondensedJsonPrintPolicy<TCHAR>>> Writer = TJsonWriterFactory<TCHAR, TCondensedJsonPrintPolicy<TCHAR>>::Create(&Text);
		FJsonSerializer::Serialize(Object.ToSharedRef(), Writer);
		return Text;
	}

	/** A JSON array of Count texts "t0", "t1", ... */
	std::string Texts(int32 Count)
	{
		std::string Out = "[";
		// The comma goes before every item but the first, so Texts(2) gives ["t0","t1"] and
		// Texts(0) gives an empty array.
		for (int32 Index = 0; Index < Count; ++Index) { Out += (Index ? ",\"t" : "\"t") + std::to_string(Index) + "\""; }
		return Out + "]";
	}

	/** A JSON string that starts with "/" and is Length characters long. */
	std::string PathOf(int32 Length)
	{
		// The slash counts towards Length and the quotes do not: PathOf(251) holds a slash and 250
		// letters, one over a limit of 250. Length must be at least 1, since a negative count
		// would turn into a huge unsigned size.
		return "\"/" + std::string(Length - 1, 'a') + "\"";
	}
}

using namespace RecipeCommandsTests;

// Starts from an empty registry, so that whatever is found afterwards can only come from the
// module's own start-up.
TEST_F(FRecipeCommandsTest, TheModuleStartUpRegistersTheThreeCommandsAndItsShutDownLeavesThem)
{
	FTeskuCommandRegistry::Get().Reset();
	FModuleManager& Modules = FModuleManager::Get();
	// Loading a module that is already loaded does not run its start-up again, so it has to be
	// unloaded first or the emptied registry would stay empty.
	if (Modules.IsModuleLoaded(TEXT("TeskuRecipesEditor"))) { Modules.UnloadModule(TEXT("TeskuRecipesEditor")); }
	ASSERT_NE(Modules.LoadModule(TEXT("TeskuRecipesEditor")), nullptr);
	for (const TCHAR* Name : {TEXT("recipes_apply"), TEXT("make_breakable"), TEXT("recipes_demo")})
	{
		EXPECT_NE(FTeskuCommandRegistry::Get().Find(FName(Name)), nullptr) << Utf8(Name);
	}
	EXPECT_TRUE(Modules.UnloadModule(TEXT("TeskuRecipesEditor")));
	// Counted after the unload, so this shows both that shut-down removes no record and that
	// start-up added nothing beyond the three names looked up above.
	EXPECT_EQ(FTeskuCommandRegistry::Get().Num(), 3);
}

// Compares each record with literal values. The descriptions are matched in full, so rewording a
// command means changing its text here too.
TEST_F(FRecipeCommandsTest, TheRecordsCarryTheirGroupFlagsAndDescriptions)
{
	struct FCase
	{
		const TCHAR* Name;
		// The only flag that differs between the commands: the demo, which opens and saves a
		// level, is not undoable, while the two that change actors are.
		bool bUndoable;
		const TCHAR* Description;
	};
	const FCase Cases[] = {
		{TEXT("recipes_apply"), true,
			TEXT("Add Tesku gameplay recipe components to actors: collision_sound (impact sounds by material and mass), buoyancy (floats by Tesku density "
				 "in a Tesku water volume, splashes), footstep (pawns/characters: steps by floor), breakable (Voronoi fracture made on demand, breaks by "
				 "the profile's threshold for the material). Omit components to pick by actor: collision_sound + buoyancy, plus breakable when the "
				 "material breaks (glass, ceramic, wood); footstep for pawns. simulate (default true) turns on physics where collision sounds or "
				 "buoyancy need it. profile: an impact profile content path (default: Project Settings > Plugins > Tesku Recipes).")},
		{TEXT("make_breakable"), true,
			TEXT("Fracture a Static Mesh into a Geometry Collection (Voronoi, `pieces` cells) saved as GC_<Mesh> next to it, and give the target actors "
				 "a breakable component that swaps to it when hit hard enough (or shot, for materials that break). Pass targets (actor labels) or "
				 "asset_path (a Static Mesh); rebuild=true re-cuts an existing GC_.")},
		{TEXT("recipes_demo"), false,
			TEXT("Open the recipes range (Tesku_Range: footstep floors, six target plinths, a pool, the recipe pawn) filled with the project's Tesku "
				 "assets: targets stand on the plinths (shoot one: decal, effect and sound by the material under the hit; glass and ceramic break), pool "
				 "assets drop into the water at play (each floats or sinks by its Tesku density) and the pawn throws them all. targets / pool: Static "
				 "Mesh content paths or Tesku asset ids already imported (import_assets first); assets fills both when they are omitted; with none, up "
				 "to three imported assets of different material classes. blocks=true adds the plugin's own steel, oak and glass blocks. Saved as "
				 "/Game/Tesku/Recipes/<level> (default Tesku_Range_Demo).")},
	};
	for (const FCase& Case : Cases)
	{
		const FTeskuCommand* Command = FTeskuCommandRegistry::Get().Find(FName(Case.Name));
		// Stops the test here because the next lines dereference the record.
		ASSERT_NE(Command, nullptr) << Utf8(Case.Name);
		EXPECT_EQ(Utf8(Command->Group), "recipes");
		EXPECT_EQ(Command->bUndoable, Case.bUndoable) << Utf8(Case.Name);
		EXPECT_TRUE(Command->bMainThread);
		EXPECT_FALSE(Command->bReturnsJob);
		EXPECT_FALSE(Command->bLocalOnly);
		EXPECT_FALSE(Command->Example.IsValid());
		EXPECT_EQ(Utf8(Command->Description), Utf8(Case.Description));
		// The policy is asked by name, separately from the record's own bLocalOnly flag above, so
		// the two sources have to agree.
		EXPECT_TRUE(FTeskuPolicy::IsRemoteAllowed(FName(Case.Name))) << Utf8(Case.Name);
		EXPECT_FALSE(FTeskuPolicy::IsLocalOnly(FName(Case.Name))) << Utf8(Case.Name);
	}
}

// Compares whole schemas as text. An added limit, a missing default or two swapped keys fails,
// even where the schema would accept the same input.
TEST_F(FRecipeCommandsTest, TheSchemasListTheirKeysInOrderWithOnlyTheGivenLimits)
{
	// Only recipes_apply has a "required" list. make_breakable needs either targets or asset_path,
	// a choice its schema does not express, so the handler has to ask for it. The demo's arrays
	// have a minimum of 0 and may be sent empty, unlike the arrays of the other two commands.
	const TPair<const TCHAR*, const TCHAR*> Cases[] = {
		{TEXT("recipes_apply"),
			TEXT("{\"type\":\"object\",\"properties\":{"
				 "\"targets\":{\"type\":\"array\",\"description\":\"Actor labels (or names/paths) in the open level.\",\"items\":{\"type\":\"string\",\"minLength\":1},\"minItems\":1,\"maxItems\":200},"
				 "\"components\":{\"type\":\"array\",\"description\":\"Which recipes to add; omit to choose by actor.\",\"items\":{\"type\":\"string\",\"enum\":[\"collision_sound\",\"buoyancy\",\"footstep\",\"breakable\"]},\"minItems\":1},"
				 "\"profile\":{\"type\":\"string\",\"description\":\"Impact profile content path, e.g. /Game/Recipes/DA_MyImpacts.\",\"minLength\":1,\"maxLength\":250},"
				 "\"simulate\":{\"type\":\"boolean\",\"description\":\"Turn on Simulate Physics where needed.\",\"default\":true},"
				 "\"pieces\":{\"type\":\"integer\",\"description\":\"Voronoi pieces for breakables (default 12).\",\"minimum\":2,\"maximum\":64}"
				 "},\"additionalProperties\":false,\"required\":[\"targets\"]}")},
		{TEXT("make_breakable"),
			TEXT("{\"type\":\"object\",\"properties\":{"
				 "\"targets\":{\"type\":\"array\",\"description\":\"Actor labels whose static mesh to fracture.\",\"items\":{\"type\":\"string\",\"minLength\":1},\"minItems\":1,\"maxItems\":50},"
				 "\"asset_path\":{\"type\":\"string\",\"description\":\"A Static Mesh content path.\",\"minLength\":1,\"maxLength\":250},"
				 "\"pieces\":{\"type\":\"integer\",\"description\":\"Voronoi cells (default 12).\",\"minimum\":2,\"maximum\":64},"
				 "\"seed\":{\"type\":\"integer\",\"description\":\"Random seed for the cell sites.\",\"minimum\":0,\"maximum\":1000000},"
				 "\"rebuild\":{\"type\":\"boolean\",\"description\":\"Re-cut an existing GC_ asset.\"},"
				 "\"break_speed\":{\"type\":\"number\",\"description\":\"Override the profile's break threshold (cm/s speed change).\",\"minimum\":0,\"maximum\":100000}"
				 "},\"additionalProperties\":false}")},
		{TEXT("recipes_demo"),
			TEXT("{\"type\":\"object\",\"properties\":{"
				 "\"assets\":{\"type\":\"array\",\"description\":\"Imported meshes for both the plinths and the pool.\",\"items\":{\"type\":\"string\",\"minLength\":1,\"maxLength\":250},\"minItems\":0,\"maxItems\":6},"
				 "\"targets\":{\"type\":\"array\",\"description\":\"Imported meshes for the plinths, in order.\",\"items\":{\"type\":\"string\",\"minLength\":1,\"maxLength\":250},\"minItems\":0,\"maxItems\":6},"
				 "\"pool\":{\"type\":\"array\",\"description\":\"Imported meshes dropped into the pool.\",\"items\":{\"type\":\"string\",\"minLength\":1,\"maxLength\":250},\"minItems\":0,\"maxItems\":8},"
				 "\"blocks\":{\"type\":\"boolean\",\"description\":\"Also place the plugin's steel, oak and glass blocks (default false: Tesku assets only).\"},"
				 "\"level\":{\"type\":\"string\",\"description\":\"Name of the saved level (letters, digits, _ and -).\",\"minLength\":1,\"maxLength\":60},"
				 "\"save\":{\"type\":\"boolean\",\"description\":\"Save the level under /Game/Tesku/Recipes.\",\"default\":true}"
				 "},\"additionalProperties\":false}")},
	};
	for (const auto& Case : Cases)
	{
		const FTeskuCommand* Command = FTeskuCommandRegistry::Get().Find(FName(Case.Key));
		ASSERT_NE(Command, nullptr) << Utf8(Case.Key);
		// Condensed output has no spaces or line breaks, so only content and key order can make
		// the texts differ.
		EXPECT_EQ(Utf8(Condensed(Command->Params)), Utf8(Case.Value)) << Utf8(Case.Key);
	}
}

// Registers on top of the records that are already there. Both the count and the address of a
// record must stay the same, so a repeated call neither adds a record nor puts another in its
// place.
TEST_F(FRecipeCommandsTest, ASecondRegistrationAddsNothing)
{
	const int32 Before = FTeskuCommandRegistry::Get().Num();
	const FTeskuCommand* Apply = FTeskuCommandRegistry::Get().Find(FName(TEXT("recipes_apply")));
	TeskuRecipes::RegisterRecipeCommands();
	EXPECT_EQ(FTeskuCommandRegistry::Get().Num(), Before);
	EXPECT_EQ(FTeskuCommandRegistry::Get().Find(FName(TEXT("recipes_apply"))), Apply);
	// Guards the comparison above: with an empty registry at the start, "unchanged" would say
	// nothing about duplicates.
	EXPECT_EQ(Before, 3);
}

// Runs each row through validation alone and, for refusals, through the whole command path as
// well, so the text a caller receives is shown to be the validator's own.
TEST_F(FRecipeCommandsTest, TheRegistryRefusesBadParametersBeforeAnyHandlerRuns)
{
	struct FCase
	{
		const TCHAR* Name;
		// An owning string, because several rows are joined from the helpers' temporary strings
		// and must outlive them.
		std::string Params;
		/** Empty: the parameters are valid. */
		const char* Refusal;
	};
	// Limits are tried on both sides where it matters: 200 targets and a 250 character profile
	// pass, 201 and 251 do not. Positions in messages count from 0, so the empty second target is
	// targets[1]. "Buoyancy" with a capital passes although the schema lists it in lower case, so
	// enum values are matched without regard to case. A fraction such as 8.5 is refused for an
	// integer even though it lies inside the range.
	const FCase Cases[] = {
		{TEXT("recipes_apply"), "{}", "params.targets is required"},
		{TEXT("recipes_apply"), "{\"targets\": []}", "params.targets must hold at least 1 item(s)"},
		{TEXT("recipes_apply"), "{\"targets\": [\"A\", \"\"]}", "params.targets[1] must be at least 1 characters"},
		{TEXT("recipes_apply"), "{\"targets\": [\"A\"], \"components\": [\"jetpack\"]}", "params.components[0] must be one of"},
		{TEXT("recipes_apply"), "{\"targets\": [\"A\"], \"components\": []}", "params.components must hold at least 1 item(s)"},
		{TEXT("recipes_apply"), "{\"targets\": [\"A\"], \"colour\": \"red\"}", "params.colour is not a known parameter"},
		{TEXT("recipes_apply"), "{\"targets\": [\"A\"], \"pieces\": 1000}", "params.pieces must be <= 64"},
		{TEXT("recipes_apply"), "{\"targets\": [\"A\"], \"pieces\": 1}", "params.pieces must be >= 2"},
		{TEXT("recipes_apply"), "{\"targets\": [\"A\"], \"pieces\": 8.5}", "params.pieces must be integer"},
		{TEXT("recipes_apply"), "{\"targets\": [\"A\"], \"simulate\": \"yes\"}", "params.simulate must be boolean"},
		{TEXT("recipes_apply"), "{\"targets\": [\"A\"], \"profile\": " + PathOf(251) + "}", "params.profile must be at most 250 characters"},
		{TEXT("recipes_apply"), "{\"targets\": " + Texts(201) + "}", "params.targets must hold at most 200 item(s)"},
		{TEXT("recipes_apply"), "{\"targets\": " + Texts(200) + ", \"profile\": " + PathOf(250) + "}", ""},
		{TEXT("recipes_apply"),
			"{\"targets\": [\"A\"], \"components\": [\"buoyancy\", \"collision_sound\", \"breakable\", \"footstep\"], \"profile\": \"/Game/X/DA_Y\", "
			"\"simulate\": false, \"pieces\": 8}",
			""},
		{TEXT("recipes_apply"), "{\"targets\": [\"A\"], \"components\": [\"Buoyancy\"], \"pieces\": 64}", ""},
		{TEXT("make_breakable"), "{\"asset_path\": \"/Game/A/SM_A\", \"pieces\": 10, \"seed\": 3}", ""},
		{TEXT("make_breakable"), "{\"seed\": 1000000, \"break_speed\": 100000, \"rebuild\": true}", ""},
		{TEXT("make_breakable"), "{\"seed\": 1000001}", "params.seed must be <= 1000000"},
		{TEXT("make_breakable"), "{\"seed\": -1}", "params.seed must be >= 0"},
		{TEXT("make_breakable"), "{\"break_speed\": 100000.5}", "params.break_speed must be <= 100000"},
		{TEXT("make_breakable"), "{\"pieces\": 65}", "params.pieces must be <= 64"},
		{TEXT("make_breakable"), "{\"asset_path\": " + PathOf(251) + "}", "params.asset_path must be at most 250 characters"},
		{TEXT("make_breakable"), "{\"asset_path\": \"\"}", "params.asset_path must be at least 1 characters"},
		{TEXT("make_breakable"), "{\"targets\": []}", "params.targets must hold at least 1 item(s)"},
		{TEXT("make_breakable"), "{\"targets\": " + Texts(51) + "}", "params.targets must hold at most 50 item(s)"},
		{TEXT("make_breakable"), "{\"rebuild\": 1}", "params.rebuild must be boolean"},
		{TEXT("recipes_demo"), "{}", ""},
		{TEXT("recipes_demo"), "{\"targets\": [\"a\"], \"pool\": [\"b\", \"c\"], \"blocks\": true}", ""},
		{TEXT("recipes_demo"), "{\"assets\": [], \"targets\": [], \"pool\": []}", ""},
		{TEXT("recipes_demo"), "{\"targets\": [\"a\", \"b\", \"c\", \"d\", \"e\", \"f\", \"g\"]}", "params.targets must hold at most 6 item(s)"},
		{TEXT("recipes_demo"), "{\"assets\": " + Texts(7) + "}", "params.assets must hold at most 6 item(s)"},
		{TEXT("recipes_demo"), "{\"pool\": " + Texts(9) + "}", "params.pool must hold at most 8 item(s)"},
		{TEXT("recipes_demo"), "{\"pool\": [" + PathOf(251) + "]}", "params.pool[0] must be at most 250 characters"},
		{TEXT("recipes_demo"), "{\"level\": \"" + std::string(61, 'L') + "\"}", "params.level must be at most 60 characters"},
		{TEXT("recipes_demo"), "{\"level\": \"\"}", "params.level must be at least 1 characters"},
		{TEXT("recipes_demo"), "{\"save\": \"no\"}", "params.save must be boolean"},
	};
	for (const FCase& Case : Cases)
	{
		// Names the command and its parameters in any failure below, since all the rows share the
		// same assertions.
		SCOPED_TRACE(Utf8(Case.Name) + " " + Case.Params);
		const TArray<FString> Violations = FTeskuCommandRegistry::Get().Validate(FName(Case.Name), Json(Case.Params.c_str()));
		if (*Case.Refusal == 0)
		{
			EXPECT_EQ(Violations.Num(), 0) << Utf8(FString::Join(Violations, TEXT("; ")));
			// Valid rows stop here and are not run, because their handlers would go on to do real
			// work such as opening a demo level.
			continue;
		}
		EXPECT_GE(Violations.Num(), 1);
		// The same input goes through the full path. Status 400 with invalid_params means the
		// refusal came from validation and not from a handler that failed to find the target.
		const FTeskuEnvelope Envelope = Run(Case.Name, Case.Params.c_str());
		EXPECT_EQ(Envelope.StatusCode, 400);
		EXPECT_EQ(Utf8(CodeOf(Envelope)), "invalid_params");
		// A substring is enough because a row may give only the start of a message, as with "must
		// be one of", and a message may carry more than one violation.
		EXPECT_THAT(Utf8(MessageOf(Envelope)), HasSubstr(Case.Refusal));
	}
}

// Tells validation and handler apart by their answers. Unknown targets give 422 and not_found,
// which the schema cannot produce since it knows nothing of the level.
TEST_F(FRecipeCommandsTest, ValidParametersReachTheHandlers)
{
	// The targets name nothing in the level: the handler's own answer shows validation passed.
	const FTeskuEnvelope Apply = Run(TEXT("recipes_apply"), "{\"targets\": [\"A\"], \"components\": [\"Buoyancy\"], \"pieces\": 8}");
	EXPECT_EQ(Apply.StatusCode, 422);
	EXPECT_EQ(Utf8(CodeOf(Apply)), "not_found");
	// Passes the schema with neither targets nor asset_path. The handler also answers 400, so the
	// status alone would not show who refused; the message does.
	const FTeskuEnvelope Breakable = Run(TEXT("make_breakable"), "{\"pieces\": 10, \"seed\": 3}");
	EXPECT_EQ(Breakable.StatusCode, 400);
	EXPECT_EQ(Utf8(MessageOf(Breakable)), "Pass targets or asset_path.");
}

// Asks the policy directly for each command and then makes one full remote call, because a policy
// that allows the command is of use only if the run path lets it through too.
TEST_F(FRecipeCommandsTest, RemoteCallersMayRunTheCommandsWithContentPaths)
{
	TSharedPtr<FJsonObject> Params = Json("{\"targets\": [\"A\"], \"profile\": \"/Game/X/DA_Y\"}");
	EXPECT_FALSE(FTeskuPolicy::Check(ETeskuScope::Remote, FName(TEXT("recipes_apply")), Params).HasError());
	EXPECT_FALSE(FTeskuPolicy::Check(ETeskuScope::Remote, FName(TEXT("make_breakable")), Json("{\"asset_path\": \"/Game/A/SM_A\"}")).HasError());
	EXPECT_FALSE(FTeskuPolicy::Check(ETeskuScope::Remote, FName(TEXT("recipes_demo")), Json("{\"targets\": [\"/Game/A/SM_A\"]}")).HasError());

	const FTeskuEnvelope Remote = Run(TEXT("recipes_apply"), "{\"targets\": [\"A\"], \"profile\": \"/Game/X/DA_Y\"}", ETeskuScope::Remote);
	// not_found is the wanted outcome: the remote call got past policy and validation and failed
	// only because no actor is called A.
	EXPECT_EQ(Utf8(CodeOf(Remote)), "not_found") << Utf8(Remote.ToString(false));
}
