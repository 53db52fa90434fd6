// The relay's endpoint rules: the setting cleaned, and the check that keeps the API key off any
// host but the service's (over https) or this computer's.
#include <gtest/gtest.h>

#include "Server/TeskuRelayClient.h"
#include "TeskuTestHelpers.h"

TEST(FRelayEndpoint, TheSettingIsTrimmedAndFallsBackToTheDefault)
{
	const struct
	{
		const TCHAR* Setting;
		FString Expected;
	} Cases[] = {
		{TEXT(""), FTeskuRelayClient::DefaultEndpoint()},
		{TEXT("  \t "), FTeskuRelayClient::DefaultEndpoint()},
		{TEXT("///"), FTeskuRelayClient::DefaultEndpoint()},
		{TEXT(" https://agents.tesku.example/relay/// "), TEXT("https://agents.tesku.example/relay")},
		{TEXT("https://agents.tesku.example/"), TEXT("https://agents.tesku.example")},
		{TEXT("agents.tesku.example"), TEXT("agents.tesku.example")},
	};
	for (const auto& Case : Cases)
	{
		EXPECT_EQ(Utf8(FTeskuRelayClient::CurrentEndpoint(Case.Setting)), Utf8(Case.Expected)) << Utf8(Case.Setting);
	}
	EXPECT_TRUE(FString(FTeskuRelayClient::DefaultEndpoint()).StartsWith(TEXT("https://")));
}

TEST(FRelayEndpoint, OnlyHttpsOrThisComputerReceivesTheKey)
{
	const FString Example = FString::Printf(TEXT("Enter the Tesku MCP address, for example %s"), FTeskuRelayClient::DefaultEndpoint());
	const FString HttpsOnly = TEXT("The agent connection only uses https (plain http is allowed to this computer, for testing).");
	const FString Blank = TEXT("The Tesku MCP address may not contain spaces or control characters.");
	const FString UserInfo = TEXT("The Tesku MCP address may not contain a user name or password.");
	const struct
	{
		const TCHAR* Endpoint;
		/** The normalised address when accepted, else the refusal's message. */
		FString Expected;
		bool bAccepted;
	} Cases[] = {
		{TEXT("https://agents.tesku.example"), TEXT("https://agents.tesku.example"), true},
		{TEXT("HTTPS://Agents.Tesku.Example:8443/Relay/"), TEXT("https://Agents.Tesku.Example:8443/Relay"), true},
		{TEXT("  https://agents.tesku.example/v2//  "), TEXT("https://agents.tesku.example/v2"), true},
		{TEXT("http://127.0.0.1:8787"), TEXT("http://127.0.0.1:8787"), true},
		{TEXT("http://localhost:8787/"), TEXT("http://localhost:8787"), true},
		{TEXT("http://[::1]:8787/relay"), TEXT("http://[::1]:8787/relay"), true},
		{TEXT("http://LOCALHOST"), TEXT("http://LOCALHOST"), true},

		{TEXT("http://agents.tesku.example"), HttpsOnly, false},
		{TEXT("http://192.168.1.20:8787"), HttpsOnly, false},
		{TEXT("ftp://agents.tesku.example"), HttpsOnly, false},
		{TEXT("ws://localhost:8787"), HttpsOnly, false},
		{TEXT("http://localhost.evil.example"), HttpsOnly, false},
		{TEXT("agents.tesku.example"), Example, false},
		{TEXT("https://"), Example, false},
		{TEXT("https:///relay"), Example, false},
		{TEXT(""), Example, false},

		// The host the check sees must be the host the request reaches.
		{TEXT("http://localhost:1@evil.example"), UserInfo, false},
		{TEXT("http://user:secret@localhost:8787"), UserInfo, false},
		{TEXT("https://me@agents.tesku.example"), UserInfo, false},
		{TEXT("http://localhost\\@evil.example"), UserInfo, false},
		{TEXT("http://localhost\\.evil.example"), Example, false},
		{TEXT("http://localhost:8787#@evil.example"), UserInfo, false},
		{TEXT("http://localhost#.evil.example"), Example, false},
		{TEXT("http://localhost?.evil.example"), Example, false},
		{TEXT("http://localhost:99999"), Example, false},
		{TEXT("http://localhost:80x"), Example, false},
		{TEXT("http://[::1"), Example, false},
		{TEXT("http://[::1]x:80"), Example, false},
		{TEXT("http://local host:8787"), Blank, false},
		{TEXT("http://localhost\t.evil.example"), Blank, false},
		{TEXT("http://localhost\n.evil.example"), Blank, false},
		{TEXT("https://agents.tesku.example/re lay"), Blank, false},
		{TEXT("http://localhost\u00a0.evil.example"), Blank, false},
		{TEXT("http://localhost\u0001.evil.example"), Blank, false},
	};
	for (const auto& Case : Cases)
	{
		const TValueOrError<FString, FTeskuError> Result = FTeskuRelayClient::ValidateEndpoint(Case.Endpoint);
		ASSERT_EQ(Result.HasValue(), Case.bAccepted) << Utf8(Case.Endpoint);
		if (Case.bAccepted)
		{
			EXPECT_EQ(Utf8(Result.GetValue()), Utf8(Case.Expected)) << Utf8(Case.Endpoint);
			continue;
		}
		EXPECT_EQ(Utf8(Result.GetError().Message), Utf8(Case.Expected)) << Utf8(Case.Endpoint);
		EXPECT_EQ(Utf8(Result.GetError().Code), "invalid_params") << Utf8(Case.Endpoint);
	}
}
