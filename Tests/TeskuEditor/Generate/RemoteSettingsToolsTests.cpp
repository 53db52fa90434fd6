// What an agent over the relay may change and read of the Create settings: the Create options yes,
// the project's import policy no, and the chosen model then shows in generate_state.
#include "GenerateToolTest.h"

namespace
{
	class FRemoteSettingsToolsTest : public FGenerateToolTest
	{
	};
}

TEST_F(FRemoteSettingsToolsTest, CreateOptionsChangeOverTheRelayButTheImportPolicyDoesNot)
{
	const FTeskuEnvelope Policy = Run(TEXT("set_settings"), R"({"values": {"generate_model": "meshy_6", "import_spawn": false}})", ETeskuScope::Remote);
	EXPECT_EQ(Code(Policy), "not_allowed_remotely");
	EXPECT_EQ(Message(Policy), "import_spawn is a project setting and can only be changed in the editor.");
	EXPECT_NE(Utf8(FTeskuGenerateService::Get().Selection(FString(), 0, FString()).Model.Id), "meshy_6") << "nothing applied";

	const FTeskuEnvelope Allowed = Run(TEXT("set_settings"), R"({"values": {"generate_model": "MESHY_6", "generate_wait_for_mint": true}})", ETeskuScope::Remote);
	ASSERT_TRUE(Allowed.Ok()) << Utf8(Allowed.ToString(false));
	const FTeskuEnvelope State = Run(TEXT("generate_state"), "{}", ETeskuScope::Remote);
	ASSERT_TRUE(State.Ok()) << Utf8(State.ToString(false));
	const TSharedPtr<FJsonObject> Result = FTeskuParams::Obj(State.Body, TEXT("result"));
	EXPECT_EQ(Utf8(FTeskuParams::Obj(Result, TEXT("model"))->GetStringField(TEXT("model"))), "meshy_6");
	EXPECT_TRUE(FTeskuParams::Bool(Result, TEXT("wait_for_mint"), false));
	EXPECT_TRUE(Run(TEXT("describe_settings"), "{}", ETeskuScope::Remote).Ok());
}
