// FPlatformHttp's address helpers.
#include "CoreMinimal.h"

#include <gtest/gtest.h>
#include "PlatformHttp.h"
#include "TeskuTestHelpers.h"

TEST(FPlatformHttp, UrlEncodesUtf8BytesAndKeepsUnreservedCharacters)
{
	EXPECT_EQ(Utf8(FPlatformHttp::UrlEncode(TEXT("aZ09-_.~"))), "aZ09-_.~");
	// A space must become %20, not a plus sign, and a literal plus must become %2B, since
	// UrlDecode reads a bare plus as a space.
	EXPECT_EQ(Utf8(FPlatformHttp::UrlEncode(TEXT("a b&c=d/e?f+g"))), "a%20b%26c%3Dd%2Fe%3Ff%2Bg");
	// Escapes are made per UTF-8 byte, not per character: the two bytes C3 A9 give two escapes and
	// the three bytes E2 82 AC give three.
	EXPECT_EQ(Utf8(FPlatformHttp::UrlEncode(FString(std::string("caf\xC3\xA9 \xE2\x82\xAC")))), "caf%C3%A9%20%E2%82%AC");
	EXPECT_EQ(Utf8(FPlatformHttp::UrlEncode(TEXT(""))), "");
}

TEST(FPlatformHttp, UrlDecodeUndoesEncodingAndKeepsMalformedEscapes)
{
	struct FCase
	{
		const char* Encoded;
		const char* Decoded;
	};
	// An escape counts only with two hex digits after the percent sign. "100%" has none, "%zz" has
	// wrong ones and "%4" is one short, so all three come back as written.
	const FCase Cases[] = {
		{"a%20b%26c", "a b&c"},
		{"a+b", "a b"},
		{"caf%C3%A9", "caf\xC3\xA9"},
		{"100%", "100%"},
		{"%zz%4", "%zz%4"},
		{"%41%42", "AB"},
	};
	for (const FCase& Case : Cases)
	{
		EXPECT_EQ(Utf8(FPlatformHttp::UrlDecode(FString(std::string(Case.Encoded)))), Case.Decoded) << Case.Encoded;
	}
	const FString RoundTrip(std::string("x y/\xE2\x82\xAC?"));
	EXPECT_EQ(Utf8(FPlatformHttp::UrlDecode(FPlatformHttp::UrlEncode(RoundTrip))), Utf8(RoundTrip));
}

TEST(FPlatformHttp, SplitsAddressesIntoHostPortAndScheme)
{
	struct FCase
	{
		const TCHAR* Url;
		const char* Domain;
		int Port; // -1: none written
		int Secure; // -1: neither http nor https
	};
	const FCase Cases[] = {
		{TEXT("https://API.Example.com/api/public/v1"), "api.example.com", -1, 1},
		{TEXT("http://127.0.0.1:8080/x?y=1"), "127.0.0.1", 8080, 0},
		{TEXT("https://user:pw@host.example:444/p"), "host.example", 444, 1},
		{TEXT("https://good.example@evil.example/"), "evil.example", -1, 1},
		{TEXT("http://[::1]:9000/"), "::1", 9000, 0},
		{TEXT("https://host.example?q=a/b"), "host.example", -1, 1},
		{TEXT("ftp://files.example/"), "files.example", -1, -1},
		{TEXT("/relative/path"), "", -1, -1},
		{TEXT("https://host.example:99999/"), "host.example", -1, 1},
	};
	for (const FCase& Case : Cases)
	{
		EXPECT_EQ(Utf8(FPlatformHttp::GetUrlDomain(Case.Url)), Case.Domain) << Utf8(Case.Url);
		const TOptional<uint16> Port = FPlatformHttp::GetUrlPort(Case.Url);
		// An unset optional is folded to -1, which no uint16 port can equal, so one comparison
		// covers both presence and value.
		EXPECT_EQ(Port.IsSet() ? (int)Port.GetValue() : -1, Case.Port) << Utf8(Case.Url);
		const TOptional<bool> Secure = FPlatformHttp::IsSecureProtocol(Case.Url);
		EXPECT_EQ(Secure.IsSet() ? (Secure.GetValue() ? 1 : 0) : -1, Case.Secure) << Utf8(Case.Url);
	}
}

TEST(FPlatformHttp, ReadsQueryParameters)
{
	// The first of two equal names wins, a name without an equals sign is set, and the fragment is
	// not searched.
	const FString Url(TEXT("https://h.example/p?a=1&b=two%20words&c&a=second#frag"));
	EXPECT_EQ(Utf8(FPlatformHttp::GetUrlParameter(Url, TEXT("a")).Get(FString())), "1");
	EXPECT_EQ(Utf8(FPlatformHttp::GetUrlParameter(Url, TEXT("b")).Get(FString())), "two words");
	EXPECT_TRUE(FPlatformHttp::GetUrlParameter(Url, TEXT("c")).IsSet());
	EXPECT_FALSE(FPlatformHttp::GetUrlParameter(Url, TEXT("frag")).IsSet());
	EXPECT_FALSE(FPlatformHttp::GetUrlParameter(TEXT("https://h.example/p"), TEXT("a")).IsSet());
}
