// The MCP tools: their list and schemas, and calls that search, describe, run and read jobs;
// failures are tool results with isError, protocol faults JSON-RPC errors.
#include <gtest/gtest.h>

#include "Commands/TeskuCommandBuilder.h"
#include "Commands/TeskuCommandRegistry.h"
#include "Commands/TeskuCoreCommands.h"
#include "Commands/TeskuSchema.h"
#include "Dom/JsonValue.h"
#include "Mcp/McpTestSupport.h"
#include "Server/TeskuMcpJson.h"
#include "Server/TeskuMcpServer.h"
#include "TeskuVersion.h"

using namespace ServerTest;
using namespace McpTest;

namespace
{
	class FMcpToolsTest : public FMcpTest
	{
	protected:
		// The base goes first and brings up the host and the server; the core commands are
		// registered on top of that before each test body.
		void SetUp() override
		{
			FMcpTest::SetUp();
			FTeskuCoreCommands::RegisterAll();
		}
	};

	// For failed results only: structured content without an error object is not expected here.
	// When the structured content itself is missing, a marker text comes back, so the comparison
	// fails with something readable.
	std::string ErrorCode(const TSharedPtr<FJsonObject>& ToolResult)
	{
		const TSharedPtr<FJsonObject> Content = Structured(ToolResult);
		if (!Content.IsValid()) { return "<no structured content>"; }
		return Utf8(Content->GetObjectField(TEXT("error"))->GetStringField(TEXT("code")));
	}
}

TEST_F(FMcpToolsTest, ListsTheSixToolsWithTheirSchemasWhenTheEditorToolsAreMissing)
{
	// The list of six holds only while these two commands are absent. A registry that has either
	// stops the test here, before the comparison could give a confusing mismatch.
	ASSERT_FALSE(FTeskuCommandRegistry::Get().Contains(FName(TEXT("execute_python"))));
	ASSERT_FALSE(FTeskuCommandRegistry::Get().Contains(FName(TEXT("viewport_screenshot"))));
	// McpPost does not open a session by itself as CallTool does, so one is opened first.
	Initialize();
	const FTestResponse Response = McpPost("{\"jsonrpc\":\"2.0\",\"id\":1,\"method\":\"tools/list\"}", Session);
	ASSERT_EQ(Response.Status, 200);
	const TSharedPtr<FJsonObject> Result = BodyObject(Response)->GetObjectField(TEXT("result"));
	// A reference into Result, which therefore has to stay alive through the loops below.
	const TArray<TSharedPtr<FJsonValue>>& Tools = Result->GetArrayField(TEXT("tools"));

	std::vector<std::string> Names;
	for (const TSharedPtr<FJsonValue>& Tool : Tools) { Names.push_back(Utf8(Tool->AsObject()->GetStringField(TEXT("name")))); }
	EXPECT_EQ(Names, (std::vector<std::string>{"tesku_state", "tesku_search", "tesku_describe", "tesku_run", "tesku_wait", "tesku_jobs"}));

	// One schema for each tool, in the order of the names above. They are compared as text, so the
	// order of the properties counts as well: moving one fails the test although the JSON would
	// mean the same.
	const std::vector<std::string> Schemas = {
		"{\"type\":\"object\",\"properties\":{},\"additionalProperties\":false}",
		"{\"type\":\"object\",\"properties\":{\"query\":{\"type\":\"string\",\"description\":\"words to match, e.g. 'import', 'retexture', 'actor'\"},"
			"\"group\":{\"type\":\"string\",\"description\":\"one group name from the empty-query listing\"}},\"additionalProperties\":false}",
		"{\"type\":\"object\",\"properties\":{\"command\":{\"type\":\"string\",\"minLength\":1}},\"additionalProperties\":false,\"required\":[\"command\"]}",
		"{\"type\":\"object\",\"properties\":{\"command\":{\"type\":\"string\",\"minLength\":1},"
			"\"params\":{\"type\":\"object\",\"description\":\"the command's parameters\"},"
			"\"wait\":{\"type\":\"boolean\",\"description\":\"wait for the job if the command starts one\"},"
			"\"timeout\":{\"type\":\"number\",\"description\":\"seconds, max 50\",\"minimum\":0,\"maximum\":50}},"
			"\"additionalProperties\":false,\"required\":[\"command\"]}",
		"{\"type\":\"object\",\"properties\":{\"job_id\":{\"type\":\"string\",\"minLength\":1},"
			"\"timeout\":{\"type\":\"number\",\"description\":\"seconds, default 30, max 50\",\"minimum\":0,\"maximum\":50},"
			"\"cursor\":{\"type\":\"integer\",\"description\":\"log cursor from the previous snapshot\",\"minimum\":0}},"
			"\"additionalProperties\":false,\"required\":[\"job_id\"]}",
		"{\"type\":\"object\",\"properties\":{\"action\":{\"type\":\"string\",\"enum\":[\"list\",\"get\",\"cancel\",\"failures\"]},"
			"\"job_id\":{\"type\":\"string\"},\"active_only\":{\"type\":\"boolean\"},\"limit\":{\"type\":\"integer\",\"minimum\":1,\"maximum\":200}},"
			"\"additionalProperties\":false,\"required\":[\"action\"]}",
	};
	// Stops the test on a difference in number, because the loop indexes Names and Schemas by the
	// position of the tool.
	ASSERT_EQ(Tools.Num(), (int32)Schemas.size());
	for (int32 Index = 0; Index < Tools.Num(); ++Index)
	{
		SCOPED_TRACE(Names[Index]);
		const TSharedPtr<FJsonObject> Tool = Tools[Index]->AsObject();
		TArray<FString> Keys;
		Tool->Values.GenerateKeyArray(Keys);
		// The exact key list: a tool carries nothing beyond these three members, and in this
		// order.
		EXPECT_EQ(Utf8(FString::Join(Keys, TEXT(","))), "name,description,inputSchema");
		EXPECT_FALSE(Tool->GetStringField(TEXT("description")).IsEmpty());
		EXPECT_EQ(Condensed(Tool->GetObjectField(TEXT("inputSchema"))), Schemas[Index]);
	}
}

TEST_F(FMcpToolsTest, CommandsThatFailAreToolResultsWithIsErrorAndUnknownToolsAreProtocolErrors)
{
	struct FCase
	{
		const char* Name;
		std::string Tool;
		std::string Arguments;
		bool bIsError;
		// Compared only when bIsError is set, so the rows that succeed leave it empty.
		std::string Code;
	};
	// Some rows carry rules of their own. Tool, command and action names match regardless of case;
	// wait is ignored when the command starts no job; a limit that is no number does not fail the
	// call. The two editor tools are known names even while the list leaves them out, so they end
	// in unknown_command and not in a protocol error.
	const std::vector<FCase> Cases = {
		{"unknown command", "tesku_run", "{\"command\":\"no_such_command\"}", true, "unknown_command"},
		{"no command", "tesku_run", "{}", true, "invalid_params"},
		{"invalid params", "tesku_run", "{\"command\":\"get_job\",\"params\":{}}", true, "invalid_params"},
		{"get_job of an unknown job", "tesku_run", "{\"command\":\"get_job\",\"params\":{\"job_id\":\"feedfacecafe\"}}", true, "unknown_job"},
		{"a command that works", "tesku_run", "{\"command\":\"test_echo\",\"params\":{\"a\":[1,2]}}", false, ""},
		{"wait on a command with no job", "tesku_run", "{\"command\":\"test_echo\",\"wait\":true}", false, ""},
		{"tool name in upper case", "TESKU_RUN", "{\"command\":\"TEST_ECHO\"}", false, ""},
		{"jobs list", "tesku_jobs", "{\"action\":\"LIST\"}", false, ""},
		{"jobs get of an unknown job", "tesku_jobs", "{\"action\":\"get\",\"job_id\":\"feedfacecafe\"}", true, "unknown_job"},
		{"jobs cancel of an unknown job", "tesku_jobs", "{\"action\":\"cancel\",\"job_id\":\"feedfacecafe\"}", true, "unknown_job"},
		{"jobs failures", "tesku_jobs", "{\"action\":\"failures\",\"limit\":\"many\"}", false, ""},
		{"editor python tool without the editor", "unreal_python", "{\"code\":\"print(1)\"}", true, "unknown_command"},
		{"editor screenshot tool without the editor", "unreal_screenshot", "{}", true, "unknown_command"},
		{"state", "tesku_state", "{}", false, ""},
	};
	for (const FCase& Case : Cases)
	{
		SCOPED_TRACE(Case.Name);
		// The first turn opens the session and the later ones reuse it. CallTool expects status
		// 200, so a failing command must not show as an HTTP error either.
		const TSharedPtr<FJsonObject> Result = CallTool(Case.Tool, Case.Arguments);
		ASSERT_TRUE(Result.IsValid());
		EXPECT_EQ(IsError(Result), Case.bIsError);
		const TSharedPtr<FJsonObject> Content = Structured(Result);
		ASSERT_TRUE(Content.IsValid());
		// isError on the tool result and ok in the envelope tell the same outcome and must agree.
		EXPECT_EQ(Content->GetBoolField(TEXT("ok")), !Case.bIsError);
		if (Case.bIsError) { EXPECT_EQ(ErrorCode(Result), Case.Code); }
		// The text block is the structured content, indented.
		EXPECT_EQ(Condensed(ParseObject(BlockText(Result, 0))), Condensed(Content));
	}

	// The table checks the code alone; here the message must also name the parameter that is
	// missing.
	const TSharedPtr<FJsonObject> MissingJob = CallTool("tesku_run", "{\"command\":\"get_job\",\"params\":{}}");
	EXPECT_NE(Utf8(Structured(MissingJob)->GetObjectField(TEXT("error"))->GetStringField(TEXT("message"))).find("job_id"), std::string::npos);

	const TSharedPtr<FJsonObject> Echo = CallTool("tesku_run", "{\"command\":\"test_echo\",\"params\":{\"a\":[1,2]}}");
	EXPECT_EQ(Condensed(Structured(Echo)), "{\"ok\":true,\"result\":{\"echo\":{\"a\":[1,2]}}}");

	// A bad action is answered with plain text and isError, without structuredContent. It stands
	// outside the table because the loop there insists on structured content.
	const TSharedPtr<FJsonObject> BadAction = CallTool("tesku_jobs", "{\"action\":\"purge\"}");
	EXPECT_EQ(Condensed(BadAction), "{\"content\":[{\"type\":\"text\",\"text\":\"action must be list, get, cancel or failures.\"}],\"isError\":true}");

	// An unknown tool gives an error member in place of a result, still under status 200. CallTool
	// would record that as a failure, hence the plain post. The id is a string this time and must
	// come back as one, and the tool name keeps the caller's spelling.
	const FTestResponse Unknown = McpPost(ToolCallBody("Tesku_Nothing", "{}", "\"u\""), Session);
	EXPECT_EQ(Unknown.Status, 200);
	EXPECT_EQ(Unknown.Body, "{\"jsonrpc\":\"2.0\",\"id\":\"u\",\"error\":{\"code\":-32602,\"message\":\"Unknown tool: Tesku_Nothing\"}}");
}

TEST_F(FMcpToolsTest, RunRefusesArgumentsItCannotRunAsAskedNamingTheArgument)
{
	struct FCase
	{
		const char* Name;
		std::string Arguments;
		// The argument that the error message has to begin with.
		std::string Named;
	};
	// test_counted accepts any object, so these refusals come from the check of the argument's
	// type and not from a narrow schema. An object sent as JSON text is refused as well; it is not
	// parsed on the caller's behalf. The wait_job row shows that a blocking command gets the same
	// check before its wait begins.
	const std::vector<FCase> Cases = {
		{"params as JSON text", "{\"command\":\"test_counted\",\"params\":\"{\\\"a\\\":1}\"}", "params"},
		{"params an array", "{\"command\":\"test_counted\",\"params\":[{\"a\":1}]}", "params"},
		{"params a number", "{\"command\":\"test_counted\",\"params\":1}", "params"},
		{"params a boolean, with wait", "{\"command\":\"test_counted\",\"params\":true,\"wait\":true}", "params"},
		{"params of a blocking command", "{\"command\":\"wait_job\",\"params\":\"job\"}", "params"},
		{"no command", "{\"params\":{}}", "command"},
		{"empty command", "{\"command\":\"\"}", "command"},
		{"null command", "{\"command\":null}", "command"},
		{"command a number", "{\"command\":7}", "command"},
		{"command an object", "{\"command\":{\"name\":\"test_echo\"}}", "command"},
	};
	// Static because the handler uses it without a capture and stays in the registry after this
	// test has returned. The initializer runs once in a process, so the count is set to 0
	// separately for a repeated run.
	static int32 Calls = 0;
	Calls = 0;
	// A repeated run in the same process may find the command already there, and then it is not
	// registered again.
	if (!FTeskuCommandRegistry::Get().Contains(FName(TEXT("test_counted"))))
	{
		// The command has a group of its own because the search test expects exactly two commands
		// in the group "test", whichever test runs first.
		FTeskuCommandBuilder(TEXT("test_counted"))
			.Desc(TEXT("Counts its runs."))
			.Group(TEXT("counting"))
			.Params(FTeskuSchema::AnyObject(TEXT("Anything.")))
			.Handler([](const TSharedPtr<FJsonObject>&) -> FTeskuCommandResult { ++Calls; return MakeValue(MakeShared<FJsonObject>()); })
			.Register();
	}
	for (const FCase& Case : Cases)
	{
		SCOPED_TRACE(Case.Name);
		const TSharedPtr<FJsonObject> Result = CallTool("tesku_run", Case.Arguments);
		ASSERT_TRUE(Result.IsValid());
		EXPECT_TRUE(IsError(Result));
		EXPECT_EQ(ErrorCode(Result), "invalid_params");
		const std::string Message = Utf8(Structured(Result)->GetObjectField(TEXT("error"))->GetStringField(TEXT("message")));
		// rfind from position 0 can match only at the start, which makes this a prefix test. The
		// added space keeps "params" from matching the beginning of a longer word.
		EXPECT_EQ(Message.rfind(Case.Named + " ", 0), 0u) << Message;
		// "None" is how an empty FName prints. A missing or unusable command must not be reported
		// under that name.
		EXPECT_EQ(Message.find("None"), std::string::npos) << Message;
	}
	// None of the refused calls may have reached the handler, including the one that asked to
	// wait.
	EXPECT_EQ(Calls, 0);

	// An absent or null params still runs the command with its defaults.
	EXPECT_EQ(Condensed(Structured(CallTool("tesku_run", "{\"command\":\"test_echo\",\"params\":null}"))), "{\"ok\":true,\"result\":{\"echo\":{}}}");
	EXPECT_FALSE(IsError(CallTool("tesku_run", "{\"command\":\"test_counted\"}")));
	// The single run shows that the counter works; without it the zero above would prove little.
	EXPECT_EQ(Calls, 1);
}

TEST_F(FMcpToolsTest, SearchListsGroupsOrMatchesEveryWordAndDescribeNamesTheCommand)
{
	// With neither query nor group the search answers with the groups and their command counts
	// instead of commands.
	const TSharedPtr<FJsonObject> Groups = StructuredResult(CallTool("tesku_search", "{}"));
	ASSERT_TRUE(Groups.IsValid());
	EXPECT_EQ(Utf8(Groups->GetStringField(TEXT("hint"))), "Call tesku_search with a group or a query to list commands.");
	// Starts at -1 to tell a group that is absent from one that reports 0 commands.
	int32 TestCommands = -1;
	for (const TSharedPtr<FJsonValue>& Entry : Groups->GetArrayField(TEXT("groups")))
	{
		if (Entry->AsObject()->GetStringField(TEXT("group")) == TEXT("test")) { TestCommands = Entry->AsObject()->GetIntegerField(TEXT("commands")); }
	}
	EXPECT_EQ(TestCommands, 2);

	// Collects the names in the order of the reply, so the comparisons below check the order too.
	auto Names = [this](const std::string& Arguments)
	{
		std::vector<std::string> Found;
		const TSharedPtr<FJsonObject> Result = StructuredResult(CallTool("tesku_search", Arguments));
		if (!Result.IsValid()) { return Found; }
		for (const TSharedPtr<FJsonValue>& Entry : Result->GetArrayField(TEXT("commands"))) { Found.push_back(Utf8(Entry->AsObject()->GetStringField(TEXT("name")))); }
		return Found;
	};
	EXPECT_EQ(Names("{\"group\":\"TEST\"}"), (std::vector<std::string>{"test_echo", "test_gated_job"}));
	// Both words must match, in either case, and they need not be in the name: neither is part of
	// test_echo.
	EXPECT_EQ(Names("{\"query\":\"Answers PARAMETERS\"}"), (std::vector<std::string>{"test_echo"}));
	// A query and a group narrow each other; test_echo is in the group but does not match the
	// word.
	EXPECT_EQ(Names("{\"query\":\"job\",\"group\":\"test\"}"), (std::vector<std::string>{"test_gated_job"}));
	EXPECT_EQ(Names("{\"query\":\"zzzz-no-such-word\"}"), std::vector<std::string>{});

	const TSharedPtr<FJsonObject> Entry = StructuredResult(CallTool("tesku_search", "{\"query\":\"gated\"}"))->GetArrayField(TEXT("commands"))[0]->AsObject();
	EXPECT_EQ(Condensed(Entry), "{\"name\":\"test_gated_job\",\"group\":\"test\",\"description\":\"Starts a job that ends when the test releases it.\",\"returns_job\":true}");

	const TSharedPtr<FJsonObject> Described = CallTool("tesku_describe", "{\"command\":\"Test_Echo\"}");
	EXPECT_FALSE(IsError(Described));
	// The expected text comes from the registry itself. The tool is held to the registry's own
	// description, and a reworded description does not break the test.
	EXPECT_EQ(Condensed(StructuredResult(Described)), Condensed(FTeskuCommandRegistry::Get().Find(FName(TEXT("test_echo")))->Describe(false)));

	// Like a bad action, an unknown command is answered here in plain text without an envelope,
	// whereas tesku_run gives structured content with a code.
	const TSharedPtr<FJsonObject> Unknown = CallTool("tesku_describe", "{\"command\":\"nothing_here\"}");
	EXPECT_EQ(Condensed(Unknown), "{\"content\":[{\"type\":\"text\",\"text\":\"Unknown command. Use tesku_search.\"}],\"isError\":true}");
}

TEST_F(FMcpToolsTest, TheCapabilitiesResourceIsTheRegistrysDocument)
{
	Initialize();
	const TSharedPtr<FJsonObject> Listed = BodyObject(McpPost("{\"jsonrpc\":\"2.0\",\"id\":1,\"method\":\"resources/list\"}", Session));
	EXPECT_EQ(Condensed(Listed), "{\"jsonrpc\":\"2.0\",\"id\":1,\"result\":{\"resources\":[{\"uri\":\"tesku://capabilities\","
		"\"name\":\"Tesku command capabilities\",\"mimeType\":\"application/json\"}]}}");

	// The URI is matched regardless of case and comes back as the caller wrote it, not as the list
	// spells it.
	const TSharedPtr<FJsonObject> Read = BodyObject(McpPost(
		"{\"jsonrpc\":\"2.0\",\"id\":2,\"method\":\"resources/read\",\"params\":{\"uri\":\"TESKU://Capabilities\"}}", Session));
	const TSharedPtr<FJsonObject> Content = Read->GetObjectField(TEXT("result"))->GetArrayField(TEXT("contents"))[0]->AsObject();
	EXPECT_EQ(Utf8(Content->GetStringField(TEXT("uri"))), "TESKU://Capabilities");
	EXPECT_EQ(Utf8(Content->GetStringField(TEXT("mimeType"))), "application/json");
	const std::string Text = Utf8(Content->GetStringField(TEXT("text")));
	// Makes sure that there is something to compare: two empty documents would be equal as well.
	EXPECT_NE(Text.find("\"commands\""), std::string::npos);
	// The document travels as a string inside the JSON reply, so it has to be parsed a second
	// time.
	EXPECT_EQ(Condensed(ParseObject(Text)), Condensed(FTeskuCommandRegistry::Get().Capabilities(FTeskuVersion::Get())));
}

TEST(FTeskuMcpToolResult, AnImageGoesFirstAndOnlyOnce)
{
	// The key is in upper case on purpose: field names match regardless of case, so it is still
	// found as "_image".
	const TSharedPtr<FJsonObject> Body = ParseObject(
		"{\"ok\":true,\"result\":{\"width\":64,\"_IMAGE\":{\"base64\":\"iVBORw0KGgoAAAA\",\"mime\":\"image/jpeg\"},\"path\":\"/Game/Shot\"}}");

	const TSharedPtr<FJsonObject> Shown = UE::Tesku::Mcp::ToolResult(Body, false);
	const TArray<TSharedPtr<FJsonValue>>& Blocks = Shown->GetArrayField(TEXT("content"));
	// The image block comes first and the text block second.
	ASSERT_EQ(Blocks.Num(), 2);
	EXPECT_EQ(Condensed(Blocks[0]->AsObject()), "{\"type\":\"image\",\"data\":\"iVBORw0KGgoAAAA\",\"mimeType\":\"image/jpeg\"}");
	// The image is taken out of the structured content, so its data is sent once, while width and
	// path stay in their order.
	EXPECT_EQ(Condensed(Structured(Shown)), "{\"ok\":true,\"result\":{\"width\":64,\"path\":\"/Game/Shot\"}}");
	const std::string Text = BlockText(Shown, 1);
	EXPECT_EQ(Text.find("iVBOR"), std::string::npos);
	EXPECT_EQ(Text.find("_image"), std::string::npos);
	EXPECT_EQ(Condensed(ParseObject(Text)), Condensed(Structured(Shown)));
	// The command's own result is left as it was.
	EXPECT_TRUE(Body->GetObjectField(TEXT("result"))->HasField(TEXT("_image")));

	// Both members may be missing: the data then becomes an empty string and the type image/png.
	const TSharedPtr<FJsonObject> NoMime = UE::Tesku::Mcp::ToolResult(ParseObject("{\"ok\":true,\"result\":{\"_image\":{}}}"), false);
	EXPECT_EQ(Condensed(NoMime->GetArrayField(TEXT("content"))[0]->AsObject()), "{\"type\":\"image\",\"data\":\"\",\"mimeType\":\"image/png\"}");

	// A failed command shows no image even when its result holds one; the text block stands alone.
	const TSharedPtr<FJsonObject> Failed = UE::Tesku::Mcp::ToolResult(ParseObject("{\"ok\":false,\"result\":{\"_image\":{\"base64\":\"AAAA\"}}}"), true);
	EXPECT_EQ(Failed->GetArrayField(TEXT("content")).Num(), 1);
	EXPECT_EQ(Utf8(Failed->GetArrayField(TEXT("content"))[0]->AsObject()->GetStringField(TEXT("type"))), "text");

	// An "_image" that is a string and not an object gives no image block.
	const TSharedPtr<FJsonObject> NotAnObject = UE::Tesku::Mcp::ToolResult(ParseObject("{\"ok\":true,\"result\":{\"_image\":\"AAAA\"}}"), false);
	EXPECT_EQ(NotAnObject->GetArrayField(TEXT("content")).Num(), 1);
}
