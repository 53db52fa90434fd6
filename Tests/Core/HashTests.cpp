/*
 * Checks Base64 and the SHA-1, SHA-256 and MD5 code against widely known results, then against
 * itself. The fixed vectors show that the output is the standard one. After that, hashing in
 * pieces or from a file has to agree with hashing the same bytes in one call. Bad Base64, bad
 * digest text and missing files must be reported as failures.
 */
#include "CoreMinimal.h"

#include <gtest/gtest.h>
#include "Misc/Base64.h"
#include "Misc/FileHelper.h"
#include "Misc/SecureHash.h"
#include "String/BytesToHex.h"
#include "TempFolder.h"
#include "TeskuTestHelpers.h"

namespace
{
	// Takes the bytes up to the terminating zero and leaves the zero out, so "" gives an empty
	// array.
	TArray<uint8> Bytes(const char* Text) { return TArray<uint8>((const uint8*)Text, (int32)std::strlen(Text)); }
}

TEST(FBase64, KnownVectors)
{
	// Lengths 0 to 6 go through each remainder of division by three, and so through two, one and
	// no padding characters.
	const char* Plain[] = {"", "f", "fo", "foo", "foob", "fooba", "foobar"};
	const char* Encoded[] = {"", "Zg==", "Zm8=", "Zm9v", "Zm9vYg==", "Zm9vYmE=", "Zm9vYmFy"};
	for (int32 Index = 0; Index < 7; ++Index)
	{
		EXPECT_EQ(Utf8(FBase64::Encode(Bytes(Plain[Index]))), Encoded[Index]);
		TArray<uint8> Decoded;
		ASSERT_TRUE(FBase64::Decode(FString(Encoded[Index]), Decoded));
		EXPECT_EQ(Decoded, Bytes(Plain[Index]));
	}
	// These 24 bits split into the six-bit values 62, 63, 62, 63, the two places where the
	// standard and URL alphabets differ.
	const uint8 High[] = {0xFB, 0xFF, 0xBF};
	EXPECT_EQ(Utf8(FBase64::Encode(High, 3)), "+/+/");
	EXPECT_EQ(Utf8(FBase64::Encode(High, 3, EBase64Mode::UrlSafe)), "-_-_");
}

TEST(FBase64, TextIsEncodedAsUtf8)
{
	const FString Text(TEXT("K\u00FCche \U0001F600"));
	FString Back;
	ASSERT_TRUE(FBase64::Decode(FBase64::Encode(Text), Back));
	EXPECT_EQ(Utf8(Back), Utf8(Text));
	// The letter is C3 BC in UTF-8. Encoding its single ANSI byte FC would give a different text.
	EXPECT_EQ(Utf8(FBase64::Encode(FString(TEXT("\u00FC")))), "w7w=");
}

TEST(FBase64, BadInputIsRefused)
{
	// A lone last character carries six bits, too few for a byte. "Zh==" is refused because its
	// unused low bits are not zero; the proper form for that byte is "Zg==". "-_-_" belongs to the
	// other alphabet.
	const TCHAR* Bad[] = {TEXT("Zm9v!"), TEXT("Z"), TEXT("Zm9vY"), TEXT("Zg=a"), TEXT("Z==="), TEXT("Zm 9v"), TEXT("Zh=="), TEXT("-_-_")};
	for (const TCHAR* Text : Bad)
	{
		TArray<uint8> Out;
		EXPECT_FALSE(FBase64::Decode(FString(Text), Out)) << Utf8(Text);
	}
	TArray<uint8> Unpadded;
	// Leaving the padding off is accepted, unlike wrong padding: three characters hold 18 bits,
	// enough for two bytes.
	EXPECT_TRUE(FBase64::Decode(FString(TEXT("Zm8")), Unpadded));
	EXPECT_EQ(Unpadded, Bytes("fo"));
	TArray<uint8> UrlSafe;
	EXPECT_TRUE(FBase64::Decode(FString(TEXT("-_-_")), UrlSafe, EBase64Mode::UrlSafe));
	EXPECT_EQ(UrlSafe.Num(), 3);
}

TEST(SecureHash, KnownDigests)
{
	const TArray<uint8> Abc = Bytes("abc");
	// SHA-1 prints upper-case hex and MD5 lower-case, so the comparisons also fix the letter case.
	EXPECT_EQ(Utf8(FSHA1::HashBuffer(Abc.GetData(), Abc.Num()).ToString()), "A9993E364706816ABA3E25717850C26C9CD0D89D");
	// No input is still valid input and has a digest of its own.
	EXPECT_EQ(Utf8(FSHA1::HashBuffer("", 0).ToString()), "DA39A3EE5E6B4B0D3255BFEF95601890AFD80709");
	EXPECT_EQ(Utf8(FMD5::HashBytes(Abc.GetData(), Abc.Num())), "900150983cd24fb0d6963f7d28e17f72");
	EXPECT_EQ(Utf8(FMD5::HashAnsiString(TEXT(""))), "d41d8cd98f00b204e9800998ecf8427e");
	const FSHA256Hash Sha256 = FSHA256::HashBuffer(Abc.GetData(), Abc.Num());
	EXPECT_EQ(Utf8(BytesToHexLower(Sha256.Hash, 32)), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
}

TEST(SecureHash, PiecewiseEqualsWhole)
{
	const TArray<uint8> Text = Bytes("The quick brown fox jumps over the lazy dog");
	FSHA1 Sha1;
	FSHA256 Sha256;
	FMD5 Md5;
	for (int32 Index = 0; Index < Text.Num(); Index += 5)
	{
		// The text is 43 bytes, so eight pieces of five are followed by one of three; without the
		// minimum the last update would read past the end.
		const int32 Count = FMath::Min(5, Text.Num() - Index);
		Sha1.Update(Text.GetData() + Index, Count);
		Sha256.Update(Text.GetData() + Index, Count);
		Md5.Update(Text.GetData() + Index, Count);
	}
	EXPECT_EQ(Utf8(Sha1.Finalize().ToString()), "2FD4E1C67A2D28FCED849EE1BB76E7391B93EB12");
	EXPECT_EQ(Sha256.Finalize(), FSHA256::HashBuffer(Text.GetData(), Text.Num()));
	uint8 Digest[16];
	Md5.Final(Digest);
	EXPECT_EQ(Utf8(BytesToHexLower(Digest, 16)), "9e107d9d372bb6826bd81d3542a419d6");

	FSHAHash Parsed;
	EXPECT_TRUE(Parsed.FromString(TEXT("2fd4e1c67a2d28fced849ee1bb76e7391b93eb12")));
	// Lower-case digits are accepted on input, and the text comes out in upper case.
	EXPECT_EQ(Utf8(Parsed.ToString()), "2FD4E1C67A2D28FCED849EE1BB76E7391B93EB12");
	EXPECT_FALSE(Parsed.FromString(TEXT("xyz")));
}

TEST(SecureHash, FilesHashLikeTheirBytes)
{
	FTempFolder Folder;
	TArray<uint8> Data;
	// The 17 bytes over 3 MiB leave a short last piece for code that reads the file in
	// power-of-two blocks.
	for (int32 Index = 0; Index < 3 * 1024 * 1024 + 17; ++Index) { Data.Add((uint8)(Index * 31)); }
	const FString Path = Folder / TEXT("blob.bin");
	ASSERT_TRUE(FFileHelper::SaveArrayToFile(Data, *Path));
	FSHA256Hash FromFile;
	ASSERT_TRUE(FSHA256::HashFile(*Path, FromFile));
	EXPECT_EQ(FromFile, FSHA256::HashBuffer(Data.GetData(), Data.Num()));
	const FMD5Hash Md5 = FMD5Hash::HashFile(*Path);
	ASSERT_TRUE(Md5.IsValid());
	EXPECT_EQ(Utf8(LexToString(Md5)), Utf8(FMD5::HashBytes(Data.GetData(), Data.Num())));
	FSHA256Hash Missing;
	EXPECT_FALSE(FSHA256::HashFile(*(Folder / TEXT("missing")), Missing));
	// This HashFile has no success flag, so a missing file has to show as an invalid hash and not
	// as the digest of empty input.
	EXPECT_FALSE(FMD5Hash::HashFile(*(Folder / TEXT("missing"))).IsValid());
}
