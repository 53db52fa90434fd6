/*
 * Pins what FTeskuPolicy lets through from the remote scope and what it strips from answers.
 * Requests go through RemoteRefusal, which turns Check into a string, "" for a pass and the
 * message for a refusal, so whole tables can be compared in one line. Check may also write to the
 * parameters it is given, which the retexture test relies on. The Redact tests cover the way out:
 * forbidden keys are dropped, and local paths inside values are cut to their last part, on a copy
 * of the source.
 */
#include "CoreMinimal.h"

#include <string>
#include <gtest/gtest.h>
#include "CommandTestHelpers.h"
#include "Commands/TeskuPolicy.h"

namespace
{
	/** The refusal's message, or "" when the check passes; every refusal must be not_allowed_remotely. */
	std::string RemoteRefusal(const TCHAR* Command, const TSharedPtr<FJsonObject>& Params)
	{
		// FName compares without regard to case, so the spelling of the command does not matter.
		// Params is shared with the caller, who can see afterwards what the check wrote into it.
		const TValueOrError<void, FTeskuError> Result = FTeskuPolicy::Check(ETeskuScope::Remote, FName(Command), Params);
		if (Result.HasValue())
		{
			return "";
		}
		EXPECT_EQ(Result.GetError().Kind, ETeskuErrorKind::Policy);
		EXPECT_EQ(Utf8(Result.GetError().EnvelopeCode()), "not_allowed_remotely");
		// A policy refusal carries no status of its own; 0 stands for none.
		EXPECT_EQ(Result.GetError().Status, 0);
		return Utf8(Result.GetError().Message);
	}

	const char* const FolderMessage = "folder must be an Outliner or content folder such as Props/Kitchen or /Game/Tesku.";

	// Path is the full way to the offending key, with dots for members and brackets for array
	// positions, as in items[1].n[0].API_KEY.
	std::string Forbidden(const char* Path)
	{
		return std::string("'") + Path + "' may not be given over the agent connection: no paths, folders, URLs or keys.";
	}
}

TEST(FTeskuPolicy, TheTwoListsAreFixedAndDisjoint)
{
	// The counts are fixed on purpose: adding or removing a command fails here until the number is
	// changed with it.
	EXPECT_EQ(FTeskuPolicy::RemoteCommands().Num(), 124);
	EXPECT_EQ(FTeskuPolicy::LocalOnlyCommands().Num(), 26);
	// Checking one direction is enough for disjointness, since a name in both lists would be found
	// here as well.
	for (const FName& Name : FTeskuPolicy::LocalOnlyCommands())
	{
		EXPECT_FALSE(FTeskuPolicy::IsRemoteAllowed(Name)) << Utf8(Name.ToString());
	}

	for (const TCHAR* Name : {TEXT("import_assets"), TEXT("relay_state"), TEXT("share_render"), TEXT("apply_sim_ready"), TEXT("GET_STATE")})
	{
		EXPECT_TRUE(FTeskuPolicy::IsRemoteAllowed(FName(Name))) << Utf8(Name);
		EXPECT_FALSE(FTeskuPolicy::IsLocalOnly(FName(Name))) << Utf8(Name);
	}
	for (const TCHAR* Name : {TEXT("configure"), TEXT("relay_connect"), TEXT("relay_disconnect"), TEXT("execute_python")})
	{
		EXPECT_TRUE(FTeskuPolicy::IsLocalOnly(FName(Name))) << Utf8(Name);
		EXPECT_FALSE(FTeskuPolicy::IsRemoteAllowed(FName(Name))) << Utf8(Name);
	}
	// A name in neither list is refused remotely, so a new command stays closed until it is
	// listed.
	EXPECT_FALSE(FTeskuPolicy::IsRemoteAllowed(FName(TEXT("not_a_command"))));
}

TEST(FTeskuPolicy, TheLocalScopeIsNeverRestricted)
{
	// The remote scope would refuse keys such as "path" and "api_key", and it refuses
	// execute_python whatever its parameters are.
	const TSharedPtr<FJsonObject> Params = JsonObject(R"({"path":"/etc/passwd","api_key":"k","folder":"C:\\x"})");
	EXPECT_TRUE(FTeskuPolicy::Check(ETeskuScope::Local, FName(TEXT("execute_python")), Params).HasValue());
	EXPECT_TRUE(FTeskuPolicy::Check(ETeskuScope::Local, FName(TEXT("retexture")), Params).HasValue());
	EXPECT_FALSE(Params->HasField(TEXT("reference_path"))) << "the local scope leaves the parameters alone";
	// A scope value outside the enum counts as local, since the restrictions apply to the remote
	// value alone.
	EXPECT_TRUE(FTeskuPolicy::Check((ETeskuScope)7, FName(TEXT("execute_python")), Params).HasValue()) << "only 1 is remote";
}

TEST(FTeskuPolicy, RemoteRefusalsCarryTheirMessages)
{
	struct FCase
	{
		const TCHAR* Command;
		const char* Params;
		// Held as a std::string because Forbidden returns a temporary; a plain pointer into it
		// would dangle once the table is built.
		std::string Expected;
	};
	// The rows pair near misses. asset_path and prim_path pass while reference_path does not, and
	// save_assets is refused the folder key that folder-taking commands may use. A force of "yes"
	// is refused like true, while false passes. An empty name is fine for render_image but not for
	// image_name in set_settings, and a number as name passes. "Cancel" shows that the action
	// ignores case, and {} that a missing action is refused.
	const FCase Cases[] = {
		{TEXT("execute_python"), "{}", "'execute_python' is not available over the agent connection. Use the Tesku panel or the local MCP for it."},
		{TEXT("my_tool"), R"({"x":1})", "'my_tool' is not available over the agent connection. Use the Tesku panel or the local MCP for it."},
		{TEXT("import_assets"), R"({"asset_ids":["a"]})", ""},
		{TEXT("import_assets"), R"({"asset_ids":["a"],"options":{"inner":{"reference_path":"C:/x"}}})", Forbidden("options.inner.reference_path")},
		{TEXT("import_assets"), R"({"items":[{"file":"x"}]})", Forbidden("items[0].file")},
		{TEXT("import_assets"), R"({"items":[{"name":"a"},{"n":[{"API_KEY":"k"}]}]})", Forbidden("items[1].n[0].API_KEY")},
		{TEXT("import_assets"), R"({"asset_path":"/Game/X","prim_path":"/Root"})", ""},
		{TEXT("save_assets"), R"({"folder":"Props"})", Forbidden("folder")},
		{TEXT("batch_control"), R"({"action":"retry"})", "Over the agent connection a batch can only be paused or cancelled; resume and retry spend credits, so they are done in the editor or through the local MCP."},
		{TEXT("batch_control"), R"({})", "Over the agent connection a batch can only be paused or cancelled; resume and retry spend credits, so they are done in the editor or through the local MCP."},
		{TEXT("batch_control"), R"({"action":"pause"})", ""},
		{TEXT("batch_control"), R"({"action":"Cancel"})", ""},
		{TEXT("retexture"), R"({"object_name":"x","reference_path":"C:/img.png"})", Forbidden("reference_path")},
		{TEXT("set_settings"), R"({"values":{"image_name":"shot 1.png","import_scale":2}})", "import_scale is a project setting and can only be changed in the editor."},
		{TEXT("set_settings"), R"({"values":{"image_name":"a/b"}})", "image_name must be a plain file name: letters, digits, spaces, '.', '_' or '-'."},
		{TEXT("set_settings"), R"({"values":{"video_name":""}})", "video_name must be a plain file name: letters, digits, spaces, '.', '_' or '-'."},
		{TEXT("set_settings"), R"({"values":{"image_name":null}})", "image_name must be a plain file name: letters, digits, spaces, '.', '_' or '-'."},
		{TEXT("set_settings"), R"({"values":{"content_root":"/Game"}})", Forbidden("values.content_root")},
		{TEXT("set_settings"), R"({"values":{"image_name":"render_01.png","video_name":"clip-2"}})", ""},
		{TEXT("delete_actors"), R"({"force":true})", "force is not available over the agent connection."},
		{TEXT("delete_assets"), R"({"force":"yes"})", "force is not available over the agent connection."},
		{TEXT("delete_actors"), R"({"force":false})", ""},
		{TEXT("new_level"), R"({"discard_unsaved":true})", "discard_unsaved is not available over the agent connection."},
		{TEXT("new_level"), R"({"discard_unsaved":false,"template":"empty"})", ""},
		{TEXT("render_image"), R"({"name":"Hall 2"})", ""},
		{TEXT("render_image"), R"({"name":""})", ""},
		{TEXT("render_image"), R"({"name":"a/b"})", "name must be a plain file name."},
		{TEXT("share_render"), R"({"name":"ok","look_name":"../up"})", "look_name must be a plain file name."},
		{TEXT("viewport_screenshot"), R"({"name":5})", ""},
	};
	for (const FCase& Case : Cases)
	{
		EXPECT_EQ(RemoteRefusal(Case.Command, JsonObject(Case.Params)), Case.Expected) << Utf8(Case.Command) << " " << Case.Params;
	}
	// Parameters may be null; an allowed command then passes.
	EXPECT_EQ(RemoteRefusal(TEXT("get_state"), nullptr), "");
}

TEST(FTeskuPolicy, FolderValuesOfFolderTakingCommands)
{
	struct FCase
	{
		const char* Params;
		bool bAllowed;
	};
	// The limit sits between these two lengths: 250 characters pass and 251 do not.
	const std::string Exactly250(250, 'a');
	const std::string Exactly251(251, 'a');
	// Named variables, because the table keeps only their c_str() pointers and they must outlive
	// it.
	const std::string Long250 = R"({"folder":")" + Exactly250 + R"("})";
	const std::string Long251 = R"({"folder":")" + Exactly251 + R"("})";
	// Game, Tesku and Engine count as mounts only as a whole first segment, in any letter case:
	// /game/props passes, /GameData/X does not. Backslashes, drive letters and ".." are refused
	// wherever they appear, even behind /Game. The number 7 passes, while an object or null is
	// refused.
	const FCase Cases[] = {
		{R"({"folder":"Props/Kitchen"})", true},
		{R"({"folder":"/Game/Tesku"})", true},
		{R"({"folder":"/Game"})", true},
		{R"({"folder":"/game/props"})", true},
		{R"({"folder":"/Tesku/Materials"})", true},
		{R"({"folder":"/Engine/BasicShapes"})", true},
		{R"({"folder":7})", true},
		{Long250.c_str(), true},
		{Long251.c_str(), false},
		{R"({"folder":"C:/Temp"})", false},
		{R"({"folder":"Props\\Kitchen"})", false},
		{R"({"folder":"../x"})", false},
		{R"({"folder":"/Game/../../etc"})", false},
		// A leading slash outside the content mounts is a folder of this computer.
		{R"({"folder":"/home/user/Documents"})", false},
		{R"({"folder":"/tmp"})", false},
		{R"({"folder":"/"})", false},
		{R"({"folder":"//Game/X"})", false},
		{R"({"folder":"/GameData/X"})", false},
		{R"({"folder":{"a":1}})", false},
		{R"({"folder":null})", false},
	};
	for (const FCase& Case : Cases)
	{
		EXPECT_EQ(RemoteRefusal(TEXT("set_folder"), JsonObject(Case.Params)), Case.bAllowed ? "" : FolderMessage) << Case.Params;
	}

	// The same rule applies to "path" in these commands; only the key named in the message
	// changes.
	EXPECT_EQ(RemoteRefusal(TEXT("list_assets"), JsonObject(R"({"path":"/etc"})")),
		"path must be an Outliner or content folder such as Props/Kitchen or /Game/Tesku.");
	EXPECT_EQ(RemoteRefusal(TEXT("list_assets"), JsonObject(R"({"path":"/Game/Props","recursive":true})")), "");
	EXPECT_EQ(RemoteRefusal(TEXT("LIST_ACTORS"), JsonObject(R"({"folder":"A","path":"B"})")), "") << "both keys, names ignoring case";

	// An accepted folder must be left as it is, unlike the path parameters that the check blanks
	// for retexture.
	const TSharedPtr<FJsonObject> Kept = JsonObject(R"({"folder":"Props"})");
	EXPECT_EQ(RemoteRefusal(TEXT("spawn_static_mesh"), Kept), "");
	EXPECT_EQ(Utf8(Kept->GetStringField(TEXT("folder"))), "Props") << "the caller's parameters keep an accepted folder";

	// Only top-level folder keys are exempted; nested ones are forbidden keys.
	EXPECT_EQ(RemoteRefusal(TEXT("model_create"), JsonObject(R"({"folder":"A","options":{"path":"B"}})")), Forbidden("options.path"));
}

TEST(FTeskuPolicy, RetextureBlanksItsPathParameters)
{
	// A passing remote check adds the path parameters as empty strings, so the handler finds them
	// set and not missing.
	const TSharedPtr<FJsonObject> Plain = JsonObject(R"({"object_name":"x"})");
	EXPECT_EQ(RemoteRefusal(TEXT("retexture"), Plain), "");
	EXPECT_EQ(Condensed(Plain), R"({"object_name":"x","reference_path":"","condition_image_path":""})");

	// With an asset id given for the condition image, its path is not added; only reference_path
	// still is.
	const TSharedPtr<FJsonObject> WithAsset = JsonObject(R"({"object_name":"x","condition_image_asset_id":"a1"})");
	EXPECT_EQ(RemoteRefusal(TEXT("retexture"), WithAsset), "");
	EXPECT_EQ(Condensed(WithAsset), R"({"object_name":"x","condition_image_asset_id":"a1","reference_path":""})");

	// pbr_generate gets condition_image_path alone, so the list of blanked keys differs by
	// command.
	const TSharedPtr<FJsonObject> Pbr = JsonObject(R"({"ids":["a"]})");
	EXPECT_EQ(RemoteRefusal(TEXT("pbr_generate"), Pbr), "");
	EXPECT_EQ(Condensed(Pbr), R"({"ids":["a"],"condition_image_path":""})");

	// "file" is a forbidden key, so the check fails; no blanks may have been added by then.
	const TSharedPtr<FJsonObject> Refused = JsonObject(R"({"object_name":"x","file":"y"})");
	EXPECT_NE(RemoteRefusal(TEXT("retexture"), Refused), "");
	EXPECT_EQ(Condensed(Refused), R"({"object_name":"x","file":"y"})") << "a refused check changes nothing";
}

TEST(FTeskuPolicy, ForbiddenKeysAndPlainNames)
{
	// These are refused in any letter case, both as bare words such as "code" and as endings such
	// as _path, _folder, _url, _file and _dir.
	for (const TCHAR* Key : {TEXT("filepath"), TEXT("crop_path"), TEXT("output_folder"), TEXT("API_KEY"), TEXT("webhook_url"),
			 TEXT("Path"), TEXT("code"), TEXT("command"), TEXT("usd_path"), TEXT("log_file"), TEXT("temp_dir")})
	{
		EXPECT_TRUE(FTeskuPolicy::IsForbiddenKey(Key)) << Utf8(Key);
	}
	// Content keys such as asset_path and prim_path are exempt although they end in _path.
	// "pathway" and "keys" show that merely containing or resembling a forbidden word is not
	// enough.
	for (const TCHAR* Key : {TEXT("asset_path"), TEXT("Asset_Paths"), TEXT("prim_path"), TEXT("material_path"), TEXT("name"),
			 TEXT("pathway"), TEXT("keys")})
	{
		EXPECT_FALSE(FTeskuPolicy::IsForbiddenKey(Key)) << Utf8(Key);
	}

	// 120 characters is the longest plain name; 121 is one too many.
	const FString Name120 = FString::ChrN(120, TEXT('a'));
	const FString Name121 = FString::ChrN(121, TEXT('a'));
	EXPECT_TRUE(FTeskuPolicy::IsPlainName(TEXT("render 01.png")));
	EXPECT_TRUE(FTeskuPolicy::IsPlainName(TEXT("a-b_c.d")));
	EXPECT_TRUE(FTeskuPolicy::IsPlainName(Name120));
	EXPECT_FALSE(FTeskuPolicy::IsPlainName(Name121));
	// "x..y" is made only of allowed characters and still fails because of the double dot, whereas
	// the single dot in "a-b_c.d" passes. A letter outside ASCII fails as well.
	for (const TCHAR* Text : {TEXT("../x"), TEXT("a/b"), TEXT(""), TEXT("caf\u00e9"), TEXT("a\\b"), TEXT("a:b"), TEXT("x..y")})
	{
		EXPECT_FALSE(FTeskuPolicy::IsPlainName(Text)) << Utf8(Text);
	}
}

TEST(FTeskuPolicy, RedactRemovesLocalPathKeysAtAnyDepth)
{
	const TSharedPtr<FJsonObject> Source = JsonObject(
		R"({"local_path":"C:/x","asset_path":"/Game/X","items":[{"output_dir":"C:/y","name":"n"}]})");
	// The whole member goes, not just its value, also for objects inside arrays. The next check
	// prints the source to show that Redact works on a copy.
	EXPECT_EQ(Condensed(FTeskuPolicy::Redact(Source)), R"({"asset_path":"/Game/X","items":[{"name":"n"}]})");
	EXPECT_EQ(Condensed(Source), R"({"local_path":"C:/x","asset_path":"/Game/X","items":[{"output_dir":"C:/y","name":"n"}]})");

	// The object sits in an array within an array, and two of its keys are written in capitals or
	// mixed case; only "keep" may survive.
	const TSharedPtr<FJsonObject> Deep = JsonObject(
		R"({"a":{"b":[[{"thumb_local_path":"x","USD_PATH":"y","Cache_Dir":"z","downloads_dir":"w","file_path":"v","absolute_path":"u","keep":1}]]}})");
	EXPECT_EQ(Condensed(FTeskuPolicy::Redact(Deep)), R"({"a":{"b":[[{"keep":1}]]}})");

	// A null object becomes an empty one, but a null value stays null, so the two overloads differ
	// here.
	EXPECT_EQ(Condensed(FTeskuPolicy::Redact(TSharedPtr<FJsonObject>())), "{}");
	EXPECT_FALSE(FTeskuPolicy::Redact(TSharedPtr<FJsonValue>()).IsValid());
}

TEST(FTeskuPolicy, RedactKeepsContentPathsAndHidesPathsOfThisComputer)
{
	// These keys are kept, so the value alone decides. JSON escaping halves the backslashes:
	// "share" is a network path that starts with two of them.
	const TSharedPtr<FJsonObject> Source = JsonObject(R"({
		"mesh":"/Game/Tesku/Chair.Chair",
		"actor":"/Game/Maps/Main.Main:PersistentLevel.Chair_1",
		"class":"/Script/Engine.StaticMesh",
		"master":"/Tesku/Materials/M_Master",
		"saved":"/home/user/Project/Saved/Tesku/render.png",
		"folder":"/tmp/tesku/",
		"windows":"C:\\Users\\me\\model.usdz",
		"share":"\\\\server\\share\\x.glb",
		"address":"file:///home/user/a.png",
		"relative":"Props/Kitchen",
		"url":"https://example.com/a.png",
		"note":"saved",
		"list":["/var/data/a.txt","/Game/B"]
	})");
	// A local path shrinks to its last part: the one under "saved" becomes "render.png", and
	// /tmp/tesku/ becomes "tesku" because its trailing slash is ignored. Content paths, relative
	// paths and web addresses stay whole, while a file address is cut like a path. List entries
	// are treated one by one.
	EXPECT_EQ(Condensed(FTeskuPolicy::Redact(Source)),
		R"({"mesh":"/Game/Tesku/Chair.Chair","actor":"/Game/Maps/Main.Main:PersistentLevel.Chair_1","class":"/Script/Engine.StaticMesh",)"
		R"("master":"/Tesku/Materials/M_Master","saved":"render.png","folder":"tesku","windows":"model.usdz","share":"x.glb",)"
		R"("address":"a.png","relative":"Props/Kitchen","url":"https://example.com/a.png","note":"saved","list":["a.txt","/Game/B"]})");
	EXPECT_EQ(Utf8(Source->GetStringField(TEXT("saved"))), "/home/user/Project/Saved/Tesku/render.png") << "the source is not changed";

	const TSharedPtr<FJsonValue> Number = MakeShared<FJsonValueNumber>(3.0);
	// Pointer equality shows that a number is handed back as the same object, without a copy.
	EXPECT_EQ(FTeskuPolicy::Redact(Number).Get(), Number.Get()) << "other values are passed on as they are";
}

TEST(FTeskuPolicy, RedactHidesPathsInsideSentences)
{
	// A path ends before the punctuation that closes it, so the full stop, comma, quote or bracket
	// stays in the sentence. It may also start right after "=", a quote or a bracket. The last
	// rows must come back unchanged: content paths, a web address, "and/or" and a slash standing
	// alone are not local paths.
	const struct
	{
		const char* Text;
		const char* Expected;
	} Cases[] = {
		{"Cannot create /home/user/Tesku/cache", "Cannot create cache"},
		{"Not writable: /var/lib/tesku/downloads.", "Not writable: downloads."},
		{"Copied C:\\Users\\me\\a.usdz to /tmp/b.usdz, done", "Copied a.usdz to b.usdz, done"},
		{"Saved (\"/home/u/x.png\") and [file:///home/u/y.png]", "Saved (\"x.png\") and [y.png]"},
		{"path=/opt/secret/key.txt", "path=key.txt"},
		{"Imported /Game/Props/Chair from the package", "Imported /Game/Props/Chair from the package"},
		{"See https://example.com/docs/a and/or /Script/Engine.StaticMesh", "See https://example.com/docs/a and/or /Script/Engine.StaticMesh"},
		{"a / b", "a / b"},
	};
	for (const auto& Case : Cases)
	{
		// The text is wrapped in a JSON string because Redact works on JSON values; the result is
		// read back as a string.
		const TSharedPtr<FJsonValue> Redacted = FTeskuPolicy::Redact(MakeShared<FJsonValueString>(UTF8_TO_TCHAR(Case.Text)));
		EXPECT_EQ(Utf8(Redacted->AsString()), Case.Expected) << Case.Text;
	}
}
