// Scene image requests as callers make them: every check in its order, what a request id that
// comes again means, the journal's view, the list of latest requests and the options.
#include <filesystem>
#include <gtest/gtest.h>
#include "Commands/TeskuAccountState.h"
#include "FakeAccountEndpoints.h"
#include "HAL/FileManager.h"
#include "Jobs/TeskuJobManager.h"
#include "Misc/ScopeLock.h"
#include "SceneImagesTestSupport.h"
#include "Settings/TeskuProjectUserState.h"

namespace
{
	// Gives "ok" for a reply with a value, so one string comparison covers both an accepted call
	// and the refusal a case expects.
	std::string Code(const TValueOrError<FTeskuSceneImageReply, FTeskuError>& Reply)
	{
		return Reply.HasError() ? Utf8(Reply.GetError().Code) : std::string("ok");
	}
	// Empty for an accepted reply, so a table can expect an empty message, and an ASSERT can print
	// the reason when a call is refused unexpectedly.
	std::string Message(const TValueOrError<FTeskuSceneImageReply, FTeskuError>& Reply)
	{
		return Reply.HasError() ? Utf8(Reply.GetError().Message) : std::string();
	}
}

// Each test starts with the service's map from request id to job emptied and with the project
// "Props" as the save target, whose id is in TargetId. What a resent id means then depends only on
// the journals and jobs the test itself makes.
class FSceneRequestTest : public FSceneImagesTest
{
protected:
	/** The next job's first graph read fails, so the job ends at once and leaves its journal pending. */
	void FailNextGraphRead()
	{
		Service.Enqueue("GET", FFakeStudio::Api("/mcp/projects/:p/graphs/:g"), FFakeResponse::Error(400, "BAD_GRAPH", "unreadable"));
	}

	// Makes a generate request and waits until its job is over. The reply is taken before the job
	// fails, so a value here means the request was accepted, not that an image was made. The
	// journal stays pending, so the same id can be sent again.
	TValueOrError<FTeskuSceneImageReply, FTeskuError> Quick(const FString& Prompt, const FString& Mode, const std::string& References, const FString& Id)
	{
		// Queued before the call, because the job may read the graph as soon as Generate has
		// started it.
		FailNextGraphRead();
		TValueOrError<FTeskuSceneImageReply, FTeskuError> Reply = Scenes().Generate(Prompt, Mode, Array(References), Id);
		// A refused reply has no value, and a request answered from its journal has a value but no
		// job. Both must be ruled out before the job is waited for.
		if (Reply.HasValue() && Reply.GetValue().Job.IsValid()) { JobTest::WaitFinalized(Reply.GetValue().Job.ToSharedRef()); }
		WaitJobs();
		return Reply;
	}
};

// Many cases carry a second or third fault on purpose, and the code that comes back shows which
// check ran first. For the calls here the order is mode or source, session, save target,
// references, request id, prompt. Within a file reference it is existence, format, bytes, pixels.
TEST_F(FSceneRequestTest, ChecksRefuseInTheirOrderAndWriteNothing)
{
	const std::string Good = PathOf(WriteFile("good.png", Png(64, 64)));
	// One pixel over the 4096 limit in width only, so one long side is enough to be refused.
	const std::string Big = PathOf(WriteFile("big.png", Png(4097, 10)));
	// 5 MB is 5 * 1024 * 1024 = 5242880 bytes, so this file is one byte over while its 10x10
	// picture is well within the pixel limit.
	const std::string Heavy = PathOf(WriteFile("heavy.png", Png(10, 10, 5242881)));
	// Breaks both limits, so the answer file_too_large shows that bytes are checked before pixels.
	const std::string HeavyAndBig = PathOf(WriteFile("heavy-big.png", Png(5000, 5000, 5242881)));
	const std::string Gif = PathOf(WriteFile("anim.gif", "GIF89a"));
	const std::string HeavyGif = PathOf(WriteFile("heavy.gif", std::string(5242881, 'g')));
	const std::string Bare = PathOf(WriteFile("bare", "x"));
	// Extra is put in directly after the path, so it has to bring its own leading comma, as in
	// ,"role":"layout".
	auto File = [](const std::string& Path, const char* Extra = "") { return "{\"image_path\":\"" + Path + "\"" + Extra + "}"; };
	// Five numbers rather than objects: too_many_references instead of invalid_input shows that
	// the count is checked before any entry is looked at.
	const std::string Five = "[1,2,3,4,5]";
	// An id of blanks only gets this message too, although an empty id is accepted and one is made
	// for it.
	const std::string BadId = "request_id must be 1-64 letters, digits, '-' or '_'.";
	// The members are filled by position and the last two have defaults. A case that sets Prompt
	// must therefore give Source as well, with nullptr to stay a generate call.
	struct FCase
	{
		const char* Name;
		// Used by generate cases only; Edit takes no mode.
		FString Mode;
		std::string References;
		FString Id;
		const char* Code;
		std::string Message;
		/** Set: the call is an edit of this source ("null": none given). */
		const char* Source = nullptr;
		// Valid by default, so a case fails for the fault it names and not for its prompt.
		FString Prompt = TEXT("a quiet room");
	};
	// A reference without a label takes its role as the label, which is why two layouts collide.
	// Labels are compared cleaned and without regard to case: "@My Room" becomes "MyRoom" and
	// "myroom!" becomes "myroom", which are equal. The message names the later of the two, hence
	// 'LAYOUT' and 'myroom'.
	const std::vector<FCase> Cases = {
		{"mode with a blank", TEXT(" scene"), "[]", TEXT(""), "invalid_mode", "mode must be one of ['scene', 'object']."},
		{"the mode before all else", TEXT("room"), Five, TEXT("a.b"), "invalid_mode", "mode must be one of ['scene', 'object'].", nullptr, TEXT("ab")},
		{"no source", TEXT(""), "[]", TEXT(""), "invalid_input", "source must be an object with node_id or image_path.", "null"},
		{"a source of neither", TEXT(""), "[]", TEXT(""), "invalid_input", "source needs exactly one of node_id and image_path.", "{\"node_id\":7}"},
		{"the source before the references", TEXT(""), Five, TEXT("a.b"), "file_not_found", "No such file: /no/such.png", "{\"image_path\":\" /no/such.png \"}"},
		{"five references", TEXT(""), Five, TEXT(""), "too_many_references", "At most 4 references."},
		{"the references before the id", TEXT(""), Five, TEXT("a.b"), "too_many_references", "At most 4 references.", nullptr, TEXT("ab")},
		{"a string reference", TEXT(""), "[\"x\"]", TEXT(""), "invalid_input", "references[0] must be an object with node_id or image_path."},
		{"neither input", TEXT(""), "[{\"node_id\":\"  \"}]", TEXT(""), "invalid_input", "references[0] needs exactly one of node_id and image_path."},
		{"both inputs", TEXT(""), "[{\"node_id\":\"n\",\"image_path\":\"" + Good + "\"}]", TEXT(""), "invalid_input",
			"references[0] needs exactly one of node_id and image_path."},
		{"missing file", TEXT(""), "[" + File("/no/such.png") + "]", TEXT(""), "file_not_found", "No such file: /no/such.png"},
		{"a missing gif: existence first", TEXT(""), "[" + File("/no/such.gif") + "]", TEXT(""), "file_not_found", "No such file: /no/such.gif"},
		{"gif", TEXT(""), "[" + File(Gif) + "]", TEXT(""), "unsupported_format", "Unsupported image format: .gif."},
		{"a heavy gif: format before size", TEXT(""), "[" + File(HeavyGif) + "]", TEXT(""), "unsupported_format", "Unsupported image format: .gif."},
		{"no extension", TEXT(""), "[" + File(Bare) + "]", TEXT(""), "unsupported_format", "Unsupported image format: ."},
		{"one byte over", TEXT(""), "[" + File(Heavy) + "]", TEXT(""), "file_too_large", "Images must be 5 MB or smaller."},
		{"heavy and big: size before pixels", TEXT(""), "[" + File(HeavyAndBig) + "]", TEXT(""), "file_too_large", "Images must be 5 MB or smaller."},
		{"4097 pixels", TEXT(""), "[" + File(Big) + "]", TEXT(""), "image_too_big", "Images must be at most 4096 pixels a side; big.png is 4097x10."},
		{"the second reference", TEXT(""), "[" + File(Good) + "," + File(Big) + "]", TEXT(""), "image_too_big",
			"Images must be at most 4096 pixels a side; big.png is 4097x10."},
		{"a role with a blank", TEXT(""), "[" + File(Good, ",\"role\":\" layout\"") + "]", TEXT(""), "invalid_role",
			"references[0].role must be one of layout, appearance, subject, style, other."},
		{"two layouts", TEXT(""), "[" + File(Good, ",\"role\":\"layout\"") + "," + File(Good, ",\"role\":\"LAYOUT\"") + "]", TEXT(""), "duplicate_label",
			"Two references share the label 'LAYOUT'."},
		{"labels equal once cleaned", TEXT(""), "[" + File(Good, ",\"label\":\"@My Room\"") + "," + File(Good, ",\"label\":\"myroom!\"") + "]", TEXT(""),
			"duplicate_label", "Two references share the label 'myroom'."},
		{"65 characters", TEXT(""), "[]", FString::ChrN(65, TEXT('a')), "invalid_request_id", BadId},
		{"a full stop", TEXT(""), "[]", TEXT("a.b"), "invalid_request_id", BadId},
		{"a letter that is not ASCII", TEXT(""), "[]", TEXT("caf\u00e9"), "invalid_request_id", BadId},
		{"blanks only", TEXT(""), "[]", TEXT("   "), "invalid_request_id", BadId},
		{"the id before the prompt", TEXT(""), "[]", TEXT("a.b"), "invalid_request_id", BadId, nullptr, TEXT("ab")},
		{"a short prompt", TEXT(""), "[]", TEXT(""), "prompt_short", "Enter a prompt of at least 3 characters.", nullptr, TEXT("ab")},
		{"a short prompt of an edit", TEXT(""), "[]", TEXT(""), "prompt_short", "Enter a prompt of at least 3 characters.", "{\"node_id\":\"n1\"}", TEXT(" a  ")},
	};
	for (const FCase& Case : Cases)
	{
		// A null Source calls Generate. The text "null" calls Edit with no source object at all,
		// and other text is parsed into one.
		const auto Reply = Case.Source == nullptr ? Scenes().Generate(Case.Prompt, Case.Mode, Array(Case.References), Case.Id)
			: Scenes().Edit(std::string(Case.Source) == "null" ? nullptr : ObjectOf(Case.Source), Case.Prompt, Array(Case.References), Case.Id);
		EXPECT_EQ(Code(Reply), Case.Code) << Case.Name;
		EXPECT_EQ(Message(Reply), Case.Message) << Case.Name;
	}
	// Without a key there is no session, which places the auth check among the others.
	ForgetKey();
	EXPECT_EQ(Code(Scenes().Edit(nullptr, TEXT("x"), {}, TEXT(""))), "invalid_input") << "the source is checked before the session";
	// The prompt "x" is too short as well, so auth shows that the session is checked before the
	// prompt.
	EXPECT_EQ(Code(Scenes().Generate(TEXT("x"), TEXT(""), {}, TEXT(""))), "auth");
	// The key has to be back before the next case, or it would answer auth and never reach the
	// save target.
	FTeskuConfig::SetRuntimeOverrides({{TEXT("api_key"), TestKey}});
	// With a valid key and no save target, the five bad references below are the only other fault,
	// so no_project fixes the order of these two checks.
	UTeskuProjectUserState::Get()->SaveToProjectId.Empty();
	const auto NoProject = Scenes().Generate(TEXT("a quiet room"), TEXT(""), Array("[1,2,3,4,5]"), TEXT(""));
	EXPECT_EQ(Code(NoProject), "no_project") << "the save target comes before the references";
	EXPECT_EQ(Message(NoProject), "Choose a project under Save to, in the Create section of the Tesku tab.");

	TArray<FString> Journals;
	// The pattern takes files of any name, so a leftover that does not end in .json would be found
	// too.
	IFileManager::Get().FindFiles(Journals, *FPaths::Combine(FTeskuSceneImages::JournalDir(), TEXT("*")), true, false);
	EXPECT_TRUE(Journals.IsEmpty()) << "a refusal writes no journal";
	EXPECT_TRUE(FTeskuJobManager::Get().List(true).IsEmpty());
	// The refusals, even those about a node_id, are decided without a request to the service's
	// /mcp paths.
	EXPECT_EQ(Seen("*", "/mcp/*").size(), 0u);
}

// The accepted side of the limits that the refusal table breaks by one, together with the forms of
// input that are tidied instead of refused.
TEST_F(FSceneRequestTest, BoundariesThatPass)
{
	// Exactly 4096 on both sides: the limit itself is allowed.
	const std::string Side = PathOf(WriteFile("side.png", Png(4096, 4096)));
	// Exactly 5242880 bytes, and an extension in capitals, so formats are matched without regard
	// to case.
	const std::string Exact = PathOf(WriteFile("exact.PNG", Png(10, 10, 5242880)));
	// No width or height can be read from this header. The request still passes, so the pixel
	// limit refuses only a size that could be read.
	const std::string Unreadable = PathOf(WriteFile("odd.webp", "not a header at all"));
	// The second entry has a node_id of blanks beside its path. Blanks count as not given, so it
	// still has exactly one input.
	const std::string References = "[{\"image_path\":\"" + Side + "\"},{\"node_id\":\"   \",\"image_path\":\"" + Exact +
								   "\",\"role\":\"\"},{\"image_path\":\"" + Unreadable + "\",\"role\":\"STYLE\"},{\"image_path\":\"" + Side + "\",\"role\":\"other\"}]";
	// The blanks around the id are cut off before it is checked, but its letter case is kept in
	// the reply. A mode is accepted in any case.
	const auto Reply = Quick(TEXT("a quiet room"), TEXT("Object"), References, TEXT("  ab-1_C  "));
	ASSERT_TRUE(Reply.HasValue()) << Message(Reply);
	EXPECT_EQ(Utf8(Reply.GetValue().RequestId), "ab-1_C");
	EXPECT_FALSE(Reply.GetValue().bResumed);
	EXPECT_EQ(Utf8(Reply.GetValue().Job->Kind), "scene_image_generate");
	// The job's parameters keep the mode as it was spelled, as the journal does below; it is not
	// turned into "object".
	EXPECT_EQ(JsonOf(Reply.GetValue().Job->Params), R"({"request_id":"ab-1_C","kind":"generate","mode":"Object"})");
	const TSharedPtr<FJsonObject> Request = Journal(TEXT("ab-1_C"))->GetObjectField(TEXT("request"));
	EXPECT_EQ(Request->GetStringField(TEXT("mode")), TEXT("Object"));
	std::vector<std::string> Labels;
	for (const TSharedPtr<FJsonValue>& Reference : Request->GetArrayField(TEXT("references")))
	{
		Labels.push_back(Utf8(Reference->AsObject()->GetStringField(TEXT("label"))) + "/" + Utf8(Reference->AsObject()->GetStringField(TEXT("role"))));
	}
	// Without a label, a role other than "other" becomes the label in the caller's spelling, as
	// with STYLE. The rest get "ref" and their place counted from 1, so the fourth entry is ref4
	// and not ref3, although the third used no number.
	EXPECT_EQ(Labels, (std::vector<std::string>{"ref1/other", "ref2/other", "STYLE/STYLE", "ref4/other"}));
	// The blank node_id is dropped from the stored reference, so the journal names only the input
	// that counts.
	EXPECT_EQ(Keys(Request->GetArrayField(TEXT("references"))[1]->AsObject()), (std::vector<std::string>{"image_path", "label", "role"}));

	// 64 characters is the longest id allowed; the refusal table has 65.
	const auto Long = Quick(TEXT("a quiet room"), TEXT(""), "[]", FString::ChrN(64, TEXT('z')));
	ASSERT_TRUE(Long.HasValue()) << Message(Long);
	const auto Made = Quick(TEXT("a quiet room"), TEXT(""), "[]", TEXT(""));
	ASSERT_TRUE(Made.HasValue());
	// An id made by the service is 32 characters without capitals, which also fits the rule for
	// ids that callers send.
	EXPECT_EQ(Made.GetValue().RequestId.Len(), 32);
	EXPECT_EQ(Made.GetValue().RequestId, Made.GetValue().RequestId.ToLower());
	EXPECT_EQ(Journal(Made.GetValue().RequestId)->GetObjectField(TEXT("request"))->GetStringField(TEXT("mode")), TEXT("scene")) << "an empty mode";
}

TEST_F(FSceneRequestTest, AResentIdJoinsTheRunningJobOrAnswersTheFinishedRequest)
{
	// A stalled answer keeps the first job running, so the second call surely finds it alive.
	Service.Enqueue("GET", FFakeStudio::Api("/mcp/projects/:p/graphs/:g"), FFakeResponse::Stalled());
	const auto First = Scenes().Generate(TEXT("a quiet room"), TEXT(""), {}, TEXT("rejoin"));
	ASSERT_TRUE(First.HasValue());
	// The prompt differs in blanks and case and the id in case, yet it is the same request: ids
	// are matched without regard to case.
	const auto Again = Scenes().Generate(TEXT("  A QUIET   room "), TEXT(""), {}, TEXT("REJOIN"));
	ASSERT_TRUE(Again.HasValue()) << Message(Again);
	EXPECT_TRUE(Again.GetValue().bResumed);
	// The same job object, not merely one with equal contents.
	EXPECT_EQ(Again.GetValue().Job.Get(), First.GetValue().Job.Get());
	EXPECT_EQ(FTeskuJobManager::Get().List(true).Num(), 1) << "no second job";
	FTeskuJobManager::Get().Cancel(First.GetValue().Job->Id);
	// Waits for the cancelled job to be finalized before the journal is edited by hand; a job
	// still running could write its own status over the one set below.
	Ended(First);

	// A finished request is answered from its journal.
	const TSharedPtr<FJsonObject> Done = Journal(TEXT("rejoin"));
	// Only the status changes. The stored request stays as it was, so the resend below still
	// matches it and is not refused as a conflict.
	Done->SetStringField(TEXT("status"), TEXT("SUCCEEDED"));
	FFileHelper::SaveStringToFile(FString(JsonOf(Done)), *FPaths::Combine(FTeskuSceneImages::JournalDir(), TEXT("rejoin.json")));
	const auto Finished = Scenes().Generate(TEXT("a quiet room"), TEXT(""), {}, TEXT("rejoin"));
	ASSERT_TRUE(Finished.HasValue());
	EXPECT_TRUE(Finished.GetValue().bResumed);
	// A finished request starts no job. The caller gets Result instead, so code that uses a reply
	// must look at which of the two is set.
	EXPECT_FALSE(Finished.GetValue().Job.IsValid());
	ASSERT_TRUE(Finished.GetValue().Result.IsValid());
	EXPECT_EQ(Finished.GetValue().Result->GetStringField(TEXT("request_id")), TEXT("rejoin"));
	EXPECT_FALSE(Finished.GetValue().Result->HasField(TEXT("job")));
}

// The journal, not the current save target, decides where a resent request goes on. Otherwise
// changing the project between two sends would split one request over two projects.
TEST_F(FSceneRequestTest, AStoppedRequestStartsAgainInTheProjectItBeganIn)
{
	const auto First = Quick(TEXT("a quiet room"), TEXT(""), "[]", TEXT("again"));
	ASSERT_TRUE(First.HasValue());
	EXPECT_EQ(Status(TEXT("again")), "pending");
	// Moves the save target away, while TargetId still holds the id of "Props", where the request
	// began.
	UseProject("Other");
	// Drops the reads of the first run, so the count below covers the second run only.
	Service.ClearRequests();
	const auto Second = Quick(TEXT("a quiet room"), TEXT(""), "[]", TEXT("again"));
	ASSERT_TRUE(Second.HasValue());
	// bResumed is about recorded steps, not about a known id: the first run ended at its graph
	// read, so there is nothing to take up.
	EXPECT_FALSE(Second.GetValue().bResumed) << "the journal records no steps yet";
	const std::vector<FFakeRequest> Reads = Seen("GET", "/mcp/projects/:p/graphs/:g");
	// One read exactly, because the queued failure ends the job at it. The ASSERT also guards the
	// access to Reads[0].
	ASSERT_EQ(Reads.size(), 1u);
	EXPECT_NE(Reads[0].Path.find("/projects/" + TargetId + "/"), std::string::npos) << Reads[0].Path;
}

TEST_F(FSceneRequestTest, ARequestIsTheSameWhateverItsSpellingButNotWhateverItsContent)
{
	const std::string Room = PathOf(WriteFile("room.png", Png(32, 32)));
	const std::string Chair = PathOf(WriteFile("chair.png", Png(32, 32)));
	const std::string Base = "[{\"image_path\":\"" + Room + "\",\"label\":\"room\",\"role\":\"layout\"},{\"image_path\":\"" + Chair + "\",\"label\":\"chair\",\"role\":\"style\"}]";
	// Leaves a pending journal that the cases below are compared with. Its prompt has two blanks
	// between words, so the stored side needs tidying as well.
	ASSERT_TRUE(Quick(TEXT("a red  chair"), TEXT("scene"), Base, TEXT("same")).HasValue());

	struct FCase
	{
		const char* Name;
		FString Prompt;
		FString Mode;
		std::string References;
		const char* Code;
	};
	// Changes only what must not count: the order of the members, an unknown member "note", and
	// the case of a label and a role.
	const std::string Reordered = "[{\"role\":\"layout\",\"label\":\"room\",\"image_path\":\"" + Room + "\",\"note\":\"extra\"},{\"image_path\":\"" + Chair +
								  "\",\"label\":\"CHAIR\",\"role\":\"STYLE\"}]";
	// The same two references the other way round. Their order is part of the request, so this is
	// a conflict.
	const std::string Swapped = "[{\"image_path\":\"" + Chair + "\",\"label\":\"chair\",\"role\":\"style\"},{\"image_path\":\"" + Room + "\",\"label\":\"room\",\"role\":\"layout\"}]";
	// This one and the next change a single field of the first reference, so a conflict can come
	// from nothing else.
	const std::string Relabelled = "[{\"image_path\":\"" + Room + "\",\"label\":\"hall\",\"role\":\"layout\"},{\"image_path\":\"" + Chair + "\",\"label\":\"chair\",\"role\":\"style\"}]";
	const std::string Recast = "[{\"image_path\":\"" + Room + "\",\"label\":\"room\",\"role\":\"subject\"},{\"image_path\":\"" + Chair + "\",\"label\":\"chair\",\"role\":\"style\"}]";
	const std::vector<FCase> Cases = {
		{"white space and case", TEXT("  A Red CHAIR "), TEXT("SCENE"), Base, "ok"},
		{"member order, case and extra members", TEXT("a red chair"), TEXT("scene"), Reordered, "ok"},
		{"another mode", TEXT("a red chair"), TEXT("object"), Base, "request_conflict"},
		{"another prompt", TEXT("a blue chair"), TEXT("scene"), Base, "request_conflict"},
		{"another reference order", TEXT("a red chair"), TEXT("scene"), Swapped, "request_conflict"},
		{"another label", TEXT("a red chair"), TEXT("scene"), Relabelled, "request_conflict"},
		{"another role", TEXT("a red chair"), TEXT("scene"), Recast, "request_conflict"},
	};
	for (const FCase& Case : Cases)
	{
		// An accepted case runs a job that fails at its graph read and leaves the journal pending.
		// The id therefore never counts as finished, and the next case can be compared under it.
		const auto Reply = Quick(Case.Prompt, Case.Mode, Case.References, TEXT("same"));
		EXPECT_EQ(Code(Reply), Case.Code) << Case.Name;
		if (Reply.HasError()) { EXPECT_EQ(Message(Reply), "request_id 'same' was used for a different request; use a new id.") << Case.Name; }
	}
	// Prompt, references and id all match the stored request, so only the kind, and the source
	// that comes with it, can cause the conflict.
	const auto Edit = Scenes().Edit(ObjectOf("{\"node_id\":\"n1\"}"), TEXT("a red chair"), Array(Base), TEXT("same"));
	EXPECT_EQ(Code(Edit), "request_conflict") << "another kind";

	// A relative path names the same file.
	const FString Here = FPaths::GetPath(FPaths::ConvertRelativePathToFull(FString(TEXT("probe"))));
	// The way to the picture from the folder that relative paths are resolved against, so it
	// resolves to the same full path as Room.
	const std::string Relative = std::filesystem::relative(std::filesystem::path(Room), std::filesystem::path(Utf8(Here))).string();
	const std::string WithRelative = "[{\"image_path\":\"" + Relative + "\",\"label\":\"room\",\"role\":\"layout\"},{\"image_path\":\"" + Chair +
									 "\",\"label\":\"chair\",\"role\":\"style\"}]";
	EXPECT_EQ(Code(Quick(TEXT("a red chair"), TEXT("scene"), WithRelative, TEXT("same"))), "ok") << Relative;

	// A separate id for an edit, whose job is waited for so that the second edit meets a journal
	// and not a running job. Only the source node differs between the two.
	ASSERT_TRUE(Scenes().Edit(ObjectOf("{\"node_id\":\"n1\"}"), TEXT("make it blue"), {}, TEXT("edit-same")).HasValue());
	WaitJobs();
	EXPECT_EQ(Code(Scenes().Edit(ObjectOf("{\"node_id\":\"n2\"}"), TEXT("make it blue"), {}, TEXT("edit-same"))), "request_conflict") << "another source";
	WaitJobs();
}

// Three ways a journal can be unusable for a resend: no request to compare with, an id inside that
// does not match the file name, and no JSON at all. An id with such a journal is refused and not
// taken for a new one.
TEST_F(FSceneRequestTest, AJournalWithoutItsRequestOrOfAnotherIdIsUnreadable)
{
	// The folder is made here because no accepted request has created it in this test.
	IFileManager::Get().MakeDirectory(*FTeskuSceneImages::JournalDir(), true);
	FFileHelper::SaveStringToFile(FString(TEXT("{\"request_id\":\"bare\",\"status\":\"pending\"}")), *FPaths::Combine(FTeskuSceneImages::JournalDir(), TEXT("bare.json")));
	FFileHelper::SaveStringToFile(FString(TEXT("{\"request_id\":\"someone-else\",\"request\":{}}")), *FPaths::Combine(FTeskuSceneImages::JournalDir(), TEXT("moved.json")));
	FFileHelper::SaveStringToFile(FString(TEXT("")), *FPaths::Combine(FTeskuSceneImages::JournalDir(), TEXT("empty.json")));
	for (const TCHAR* Id : {TEXT("bare"), TEXT("moved"), TEXT("empty")})
	{
		const auto Reply = Scenes().Generate(TEXT("a quiet room"), TEXT(""), {}, Id);
		EXPECT_EQ(Code(Reply), "journal_unreadable") << Utf8(Id);
		EXPECT_EQ(Message(Reply), "Could not read the journal of '" + Utf8(Id) + "'.");
		// Result is more lenient than a resend: of the three only "bare" can be shown, since its
		// id fits its file name and the view does not need the request.
		const auto Result = Scenes().Result(Id, 20);
		// A journal without its request can still be shown; only a resend needs the request.
		EXPECT_EQ(Result.HasError() ? Utf8(Result.GetError().Code) : std::string("ok"), FCString::Strcmp(Id, TEXT("bare")) == 0 ? "ok" : "journal_unreadable");
	}
	EXPECT_TRUE(FTeskuJobManager::Get().List(true).IsEmpty());
}

TEST_F(FSceneRequestTest, AFreshJournalsViewHasItsNullsAndNoMarkers)
{
	const std::string Room = PathOf(WriteFile("room.png", Png(32, 32)));
	// Holds the job at its first read, so the view is taken before any step could fill in a node,
	// a run or an image.
	Service.Enqueue("GET", FFakeStudio::Api("/mcp/projects/:p/graphs/:g"), FFakeResponse::Stalled());
	const auto Reply = Scenes().Generate(TEXT("a quiet   room"), TEXT("object"), Array("[{\"image_path\":\"" + Room + "\",\"label\":\"room\",\"role\":\"layout\"}]"), TEXT("fresh"));
	ASSERT_TRUE(Reply.HasValue());
	const auto Viewed = Scenes().Result(TEXT("  fresh "), 20);
	ASSERT_TRUE(Viewed.HasValue()) << Utf8(Viewed.GetError().Message);
	const TSharedPtr<FJsonObject> View = Viewed.GetValue();
	// The whole list is compared, so a field added to the view, removed or renamed fails here.
	EXPECT_EQ(Keys(View), (std::vector<std::string>{"request_id", "status", "kind", "mode", "project", "node", "execution_id", "image_asset_id", "image_path",
							  "width", "height", "submitted_prompt_length", "error", "created_at", "updated_at", "prompt", "submitted_prompt", "source",
							  "references", "job"}));
	EXPECT_EQ(View->GetStringField(TEXT("status")), TEXT("pending"));
	EXPECT_EQ(JsonOf(View->GetObjectField(TEXT("node"))), R"({"node_id":null,"node_type":"image-generation"})");
	// These keys are present with a JSON null and not left out, so a caller can tell "not yet"
	// from a misspelled field.
	for (const TCHAR* Key : {TEXT("execution_id"), TEXT("image_asset_id"), TEXT("image_path"), TEXT("width"), TEXT("height"), TEXT("error"), TEXT("updated_at"),
			 TEXT("source"), TEXT("submitted_prompt")})
	{
		EXPECT_EQ(View->TryGetField(Key)->Type, EJson::Null) << Utf8(Key);
	}
	// The length is known before the text is: submitted_prompt is still null, and 36 zeros hold
	// the place of an asset id of that length. The mention of "room" takes 47 + 4 = 51 characters,
	// and the whole text 4 + 51 + 41 + 13 = 109.
	EXPECT_EQ(View->GetNumberField(TEXT("submitted_prompt_length")), std::string("Use @[room](asset:" + std::string(36, '0') + ") as the guide for layout and composition. a quiet room").size());
	// Runs of blanks were reduced to one before the prompt was stored.
	EXPECT_EQ(View->GetStringField(TEXT("prompt")), TEXT("a quiet room"));
	EXPECT_EQ(JsonOf(View->GetObjectField(TEXT("project"))), "{\"project_id\":\"" + TargetId + "\",\"graph_id\":\"root\",\"name\":\"Props\"}");
	EXPECT_EQ(JsonOf(View->GetArrayField(TEXT("references"))[0]->AsObject()), "{\"image_path\":\"" + Room + "\",\"label\":\"room\",\"role\":\"layout\"}");
	EXPECT_EQ(Keys(View->GetObjectField(TEXT("job"))), (std::vector<std::string>{"job_id", "status", "message"}));
	EXPECT_EQ(View->GetObjectField(TEXT("job"))->GetStringField(TEXT("status")), TEXT("running"));
	// The stalled job would not end by itself, so it is cancelled and waited for before the
	// fixture is torn down.
	FTeskuJobManager::Get().Cancel(Reply.GetValue().Job->Id);
	Ended(Reply);
}

TEST_F(FSceneRequestTest, ResultChecksTheIdAndListsTheNewestJournalsFirst)
{
	const auto Invalid = Scenes().Result(TEXT("a.b"), 5);
	ASSERT_TRUE(Invalid.HasError());
	EXPECT_EQ(Utf8(Invalid.GetError().Code), "invalid_request_id");
	const auto Unknown = Scenes().Result(TEXT("nobody"), 5);
	ASSERT_TRUE(Unknown.HasError());
	EXPECT_EQ(Utf8(Unknown.GetError().Code), "not_found");
	EXPECT_EQ(Utf8(Unknown.GetError().Message), "No scene image request 'nobody'.");
	// Before the first request there is no folder to list. That gives an empty list and not an
	// error, unlike an unknown id.
	EXPECT_EQ(JsonOf(Scenes().Result(TEXT(""), 5).GetValue()), R"({"requests":[]})") << "no journal folder";

	// Made in an order that is neither oldest nor newest first, so a list in order of creation or
	// of name would fail below.
	for (const TCHAR* Id : {TEXT("older"), TEXT("newest"), TEXT("middle")}) { ASSERT_TRUE(Quick(TEXT("a quiet room"), TEXT(""), "[]", Id).HasValue()); }
	FFileHelper::SaveStringToFile(FString(TEXT("not json")), *FPaths::Combine(FTeskuSceneImages::JournalDir(), TEXT("broken.json")));
	const FDateTime Now = FDateTime::UtcNow();
	// Sets a journal's file time to whole hours from now. The gaps of an hour leave no ties,
	// however coarse the file system's times are.
	const auto Stamp = [&Now](const TCHAR* Name, double Hours)
	{ IFileManager::Get().SetTimeStamp(*FPaths::Combine(FTeskuSceneImages::JournalDir(), FString(Name) + TEXT(".json")), Now + FTimespan::FromHours(Hours)); };
	Stamp(TEXT("older"), 1);
	Stamp(TEXT("middle"), 2);
	Stamp(TEXT("newest"), 3);
	// The unreadable file gets the latest time, so it would stand first if it were listed, and
	// would use up one of the two places if it were counted.
	Stamp(TEXT("broken"), 4);
	// created_at says otherwise: it is not what the list goes by.
	const TSharedPtr<FJsonObject> Older = Journal(TEXT("older"));
	Older->SetStringField(TEXT("created_at"), TEXT("2099-01-01T00:00:00Z"));
	FFileHelper::SaveStringToFile(FString(JsonOf(Older)), *FPaths::Combine(FTeskuSceneImages::JournalDir(), TEXT("older.json")));
	// Saving the changed journal gave it a new file time, so the stamp has to be set again.
	Stamp(TEXT("older"), 1);

	const auto Listed = Scenes().Result(TEXT(""), 2);
	ASSERT_TRUE(Listed.HasValue());
	const TArray<TSharedPtr<FJsonValue>>& Requests = Listed.GetValue()->GetArrayField(TEXT("requests"));
	ASSERT_EQ(Requests.Num(), 2) << "the unreadable journal is skipped and not counted";
	EXPECT_EQ(Requests[0]->AsObject()->GetStringField(TEXT("request_id")), TEXT("newest"));
	EXPECT_EQ(Requests[1]->AsObject()->GetStringField(TEXT("request_id")), TEXT("middle"));
	// A list entry is a short form of the full view: it leaves out the project, the references,
	// the error and the job, among others.
	EXPECT_EQ(Keys(Requests[0]->AsObject()), (std::vector<std::string>{"request_id", "status", "kind", "mode", "node", "image_asset_id", "image_path", "width",
												 "height", "prompt", "updated_at"}));
	// A limit below 1 is raised to 1, so neither zero nor a negative number means "none" or "all".
	EXPECT_EQ(Scenes().Result(TEXT(""), 0).GetValue()->GetArrayField(TEXT("requests")).Num(), 1);
	EXPECT_EQ(Scenes().Result(TEXT(""), -3).GetValue()->GetArrayField(TEXT("requests")).Num(), 1);
}

TEST_F(FSceneRequestTest, OptionsDescribeTheRequestsWithThePricesAsLastFetched)
{
	// The 47 characters are the fixed part of @[label](asset:<id>): 2 for "@[", 8 for "](asset:",
	// 36 for the id and 1 for the closing bracket. The limits repeat those the request checks
	// apply: 5242880 bytes, 4096 pixels and 3 characters.
	const std::string Fixed = R"~("reference_roles":["layout","appearance","subject","style","other"],)~"
							  R"~("prompt":{"min":3,"max":16384,"counted_on":"the text as sent: each @label becomes @[label](asset:<id>), 47 characters plus the label"},)~"
							  R"~("image_files":{"formats":[".png",".jpg",".jpeg",".webp"],"max_bytes":5242880,"max_side_px":4096},)~"
							  R"~("not_supported":["aspect ratio or resolution choice","seed","negative prompt","exact camera moves","locked geometry between images"],)~"
							  R"~("resume":"Send the same request_id again: it polls the run it has and never submits twice."})~";
	// Builds the whole expected text around two prices, given as JSON text so that null fits as
	// well as a number. Both generate modes share one price. The raw strings use ~ as a delimiter
	// because the text contains a bracket followed by a quote, which would end a plain raw string.
	const auto Expected = [&](const std::string& Generation, const std::string& Edit)
	{
		return "{\"save_to\":{\"project_id\":\"" + TargetId + "\",\"name\":\"Props\",\"default\":false},\"operations\":{\"generate\":{\"command\":\"generate_scene_image\","
			   R"~("modes":{"scene":{"node_type":"image-generate-scene","aspect":"16:9, fixed by Tesku (1376x768 in testing)","note":"A scene image cannot feed 3D generation in Tesku; model from it in Unreal."},)~"
			   R"~("object":{"node_type":"image-generation","aspect":"set by Tesku (1024x1024 in testing); read width and height from the result","note":"One object, as the Create panel makes."}},)~"
			   R"~("references":{"max":4,"linked_to":"the node's image input"},"credits":)~" + Generation + R"~(},"edit":{"command":"edit_scene_image",)~"
			   R"~("source":"exactly one: a node_id in the project (any node holding an image) or an image_path","aspect":"keeps the source image's size",)~"
			   R"~("references":{"max":4,"linked_to":"the image-edit node's references input"},"credits":)~" + Edit + R"~(}},)~"
			   R"~("credits_note":"Prices as last fetched; null until refresh_pricing has run.",)~" + Fixed;
	};
	// No prices have been fetched yet. The options are still complete, with null in the two places
	// for credits.
	EXPECT_EQ(JsonOf(Scenes().Options()), Expected("null", "null"));
	{
		FTeskuAccountState& Account = FTeskuAccountState::Get();
		// The prices are shared state guarded by this lock. The inner block releases it before
		// Options is called again.
		FScopeLock Lock(&Account.Lock);
		Account.StudioPricing = ObjectOf(FakeAccount::StudioPricingBody);
	}
	// The first price goes to generate and the second to edit, so swapped prices would fail here.
	EXPECT_EQ(JsonOf(Scenes().Options()), Expected("10", "12"));
}
