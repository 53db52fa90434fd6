#include "CoreMinimal.h"

#include <atomic>
#include <thread>
#include <gtest/gtest.h>
#include "Serialization/JsonReader.h"
#include "Serialization/JsonSerializer.h"
#include "Serialization/JsonWriter.h"
#include "Settings/TeskuEndpoints.h"
#include "Settings/TeskuTestEnvironment.h"
#include "Storage/TeskuSecretStore.h"
#include "Storage/TeskuStorage.h"
#include "TeskuTestHelpers.h"
#include "Testing/LogCapture.h"

namespace
{
	TSharedPtr<FJsonObject> Json(const TCHAR* Text)
	{
		TSharedPtr<FJsonObject> Object;
		FJsonSerializer::Deserialize(TJsonReaderFactory<>::Create(Text), Object);
		check(Object.IsValid());
		return Object;
	}

	FString Write(const TSharedPtr<FJsonObject>& Object)
	{
		FString Out;
		FJsonSerializer::Serialize(Object.ToSharedRef(), TJsonWriterFactory<TCHAR, TCondensedJsonPrintPolicy<TCHAR>>::Create(&Out));
		return Out;
	}

	const TCHAR* const StoredKey = TEXT("tk_stored_key_1234567890");
}

using FTeskuConfigTest = FTeskuTest;

TEST_F(FTeskuConfigTest, EachValueTakesOverrideThenStoredThenEnvironmentThenDefault)
{
	enum class ESource { None, Env, Stored, Override };
	const struct
	{
		const TCHAR* Name;
		const char* Variable;
		const TCHAR* OverrideValue;
		const TCHAR* StoredValue;
		const TCHAR* EnvValue;
	} Names[] = {
		{TEXT("api_key"), "TESKU_API_KEY", TEXT("tk_override_key_123"), StoredKey, TEXT("tk_env_key_1234567")},
		{TEXT("api_endpoint"), "TESKU_API_ENDPOINT", TEXT("https://override.tesku.example"), TEXT("https://stored.tesku.example"), TEXT("https://env.tesku.example")},
		{TEXT("cache_dir"), "TESKU_CACHE_DIR", TEXT("/override/cache"), TEXT("/stored/cache"), TEXT("/env/cache")},
		{TEXT("downloads_dir"), "TESKU_DOWNLOADS_DIR", TEXT("/override/downloads"), TEXT("/stored/downloads"), TEXT("/env/downloads")},
	};
	const struct
	{
		bool bOverride, bStored, bEnv;
		ESource Expected;
	} Layers[] = {
		{true, true, true, ESource::Override}, {false, true, true, ESource::Stored}, {false, false, true, ESource::Env},
		{false, false, false, ESource::None}, {true, false, false, ESource::Override}, {false, true, false, ESource::Stored},
	};

	for (const auto& Name : Names)
	{
		for (const auto& Layer : Layers)
		{
			Reset();
			FTeskuSecretStore::Clear();
			unsetenv(Name.Variable);
			const FString Setting = Name.Name;
			if (Layer.bOverride) { FTeskuConfig::SetRuntimeOverrides({{Setting, FString(TEXT("  ")) + Name.OverrideValue + TEXT("\n")}}); }
			if (Layer.bStored)
			{
				UTeskuSettings* Settings = UTeskuSettings::Get();
				if (Setting == TEXT("api_key")) { FTeskuSecretStore::Set(Name.StoredValue); }
				else if (Setting == TEXT("api_endpoint")) { Settings->ApiEndpoint = FString(TEXT(" ")) + Name.StoredValue; }
				else if (Setting == TEXT("cache_dir")) { Settings->CacheDir.Path = Name.StoredValue; }
				else { Settings->DownloadsDir.Path = Name.StoredValue; }
			}
			if (Layer.bEnv) { setenv(Name.Variable, (std::string(" ") + Utf8(Name.EnvValue) + " ").c_str(), 1); }

			const FTeskuEffectiveSettings Effective = FTeskuConfig::Effective();
			const FString Value = Setting == TEXT("api_key") ? Effective.ApiKey
				: Setting == TEXT("api_endpoint")			 ? Effective.ApiEndpoint
				: Setting == TEXT("cache_dir")				 ? Effective.CacheDir
															 : Effective.DownloadsDir;
			const FString Default = Setting == TEXT("api_key") ? FString()
				: Setting == TEXT("api_endpoint")			   ? FString(FTeskuEndpoints::DefaultApi())
				: Setting == TEXT("cache_dir")				   ? FTeskuStorage::DefaultCacheDir()
															   : FTeskuStorage::DefaultDownloadsDir();
			const TCHAR* Expected = Layer.Expected == ESource::Override ? Name.OverrideValue
				: Layer.Expected == ESource::Stored						? Name.StoredValue
				: Layer.Expected == ESource::Env						? Name.EnvValue
																		: *Default;
			const std::string Context = Utf8(Setting) + " override=" + std::to_string(Layer.bOverride) + " stored=" + std::to_string(Layer.bStored)
				+ " env=" + std::to_string(Layer.bEnv);
			EXPECT_EQ(Utf8(Value), Utf8(Expected)) << Context;
			if (Setting == TEXT("api_key"))
			{
				const char* Source = Layer.Expected == ESource::Override ? "override" : Layer.Expected == ESource::Stored ? "stored" : Layer.Expected == ESource::Env ? "env" : "";
				EXPECT_EQ(Utf8(Effective.KeySource), Source) << Context;
				EXPECT_EQ(Effective.HasKey(), Layer.Expected != ESource::None) << Context;
			}
			EXPECT_EQ(Effective.Overridden, Layer.bOverride ? TArray<FString>({Setting}) : TArray<FString>()) << Context;
			unsetenv(Name.Variable);
		}
	}
	FTeskuSecretStore::Clear();
}

TEST_F(FTeskuConfigTest, TheEndpointLosesTrailingSlashesAndTheDefaultCountsAsUnset)
{
	setenv("TESKU_API_ENDPOINT", "https://env.tesku.example/api/public/v1//", 1);
	UTeskuSettings::Get()->ApiEndpoint = TEXT("HTTPS://API.TESKU.EXAMPLE/api/public/v1");
	EXPECT_EQ(Utf8(FTeskuConfig::Effective().ApiEndpoint), "https://env.tesku.example/api/public/v1");

	FTeskuConfig::SetRuntimeOverrides({{TEXT("API_Endpoint"), TEXT("https://override.tesku.example/")}});
	FTeskuEffectiveSettings Effective = FTeskuConfig::Effective();
	EXPECT_EQ(Utf8(Effective.ApiEndpoint), "https://override.tesku.example");
	EXPECT_EQ(Effective.Overridden, TArray<FString>({TEXT("api_endpoint")}));

	FTeskuConfig::SetRuntimeOverrides({{TEXT("api_endpoint"), TEXT("   ")}});
	Effective = FTeskuConfig::Effective();
	EXPECT_TRUE(Effective.Overridden.IsEmpty());
	EXPECT_EQ(Utf8(Effective.ApiEndpoint), "https://env.tesku.example/api/public/v1");

	unsetenv("TESKU_API_ENDPOINT");
	FTeskuConfig::SetRuntimeOverrides({{TEXT("api_endpoint"), TEXT("https://x.tesku.example/")}, {TEXT("cache_dir"), TEXT("/c")}, {TEXT("API_KEY"), TEXT("tk_k_12345678")}});
	EXPECT_EQ(FTeskuConfig::Effective().Overridden, TArray<FString>({TEXT("api_endpoint"), TEXT("api_key"), TEXT("cache_dir")}));
	FTeskuConfig::SetRuntimeOverrides({{TEXT("api_endpoint"), TEXT("/")}});
	EXPECT_EQ(Utf8(FTeskuConfig::Effective().ApiEndpoint), Utf8(FTeskuEndpoints::DefaultApi())) << "an endpoint of slashes only is no endpoint";
}

TEST_F(FTeskuConfigTest, UnknownOverrideNamesAreIgnoredWithAWarningEach)
{
	FLogCapture Log;
	FTeskuConfig::SetRuntimeOverrides({{TEXT("persist"), TEXT("true")}, {TEXT("nonsense"), TEXT("1")}});
	EXPECT_TRUE(FTeskuConfig::RuntimeOverrides().IsEmpty());
	EXPECT_EQ(Log.Count(ELogVerbosity::Warning), 2);
	EXPECT_TRUE(Log.Contains(TEXT("Ignoring unknown setting override 'persist'.")));
	EXPECT_TRUE(Log.Contains(TEXT("Ignoring unknown setting override 'nonsense'.")));
	EXPECT_TRUE(FTeskuConfig::IsSettingName(TEXT("Downloads_Dir")));
	EXPECT_FALSE(FTeskuConfig::IsSettingName(TEXT("persist")));
}

TEST_F(FTeskuConfigTest, ConfigureRefusesBadParametersAndChangesNothing)
{
	const FString Cache = Str(Root / "cache");
	const struct
	{
		FString Params;
		const char* Message;
	} Cases[] = {
		{FString::Printf(TEXT("{\"api_endpoint\":\"ftp://files.tesku.example\",\"cache_dir\":\"%s\"}"), *Cache), "api_endpoint must start with http:// or https://."},
		{TEXT("{\"api_endpoint\":5}"), "api_endpoint must start with http:// or https://."},
		{TEXT("{\"api_endpoint\":\"http://api.tesku.example\",\"api_key\":\"tk_x_123456789\",\"persist\":true}"),
			"api_endpoint must use https:// (plain http:// is allowed only to this computer)."},
		{TEXT("{\"api_endpoint\":\"http://127.0.0.1.evil.example:8080\"}"), "api_endpoint must use https:// (plain http:// is allowed only to this computer)."},
		{TEXT("{\"downloads_dir\":\"relative/downloads\",\"api_key\":\"tk_x_123456789\"}"), "downloads_dir must be an absolute path."},
		{TEXT("{\"cache_dir\":\"cache\"}"), "cache_dir must be an absolute path."},
		{TEXT("{\"cache_dir\":[\"/a\"]}"), "cache_dir must be a string."},
		{TEXT("{\"api_key\":{\"value\":\"k\"}}"), "api_key must be a string."},
		{TEXT("{\"api_key\":\"tk_x_123456789\",\"persist\":\"yes\"}"), "persist must be a boolean."},
		{TEXT("{\"api_key\":\"tk_x_123456789\",\"persist\":1}"), "persist must be a boolean."},
	};
	for (const auto& Case : Cases)
	{
		const TValueOrError<void, FTeskuError> Result = FTeskuConfig::Configure(Json(*Case.Params));
		ASSERT_TRUE(Result.HasError()) << Utf8(Case.Params);
		EXPECT_EQ(Result.GetError().Kind, ETeskuErrorKind::InvalidParams) << Utf8(Case.Params);
		EXPECT_EQ(Utf8(Result.GetError().EnvelopeCode()), "invalid_params");
		EXPECT_EQ(Utf8(Result.GetError().Message), Case.Message) << Utf8(Case.Params);
		EXPECT_TRUE(FTeskuConfig::RuntimeOverrides().IsEmpty()) << Utf8(Case.Params);
		EXPECT_FALSE(std::filesystem::exists(EditorSettingsIni())) << Utf8(Case.Params);
		EXPECT_FALSE(std::filesystem::exists(CredentialsFile())) << Utf8(Case.Params);
	}
	EXPECT_EQ(Utf8(UTeskuSettings::Get()->ApiEndpoint), Utf8(FTeskuEndpoints::DefaultApi()));
}

TEST_F(FTeskuConfigTest, ConfigureAppliesOverridesForThisProcessOnly)
{
	ASSERT_TRUE(FTeskuConfig::Configure(Json(TEXT("{\"api_endpoint\":\"HTTPS://Staging.Tesku.Example/api/public/v1/\",\"cache_dir\":null}"))).HasValue());
	const FTeskuEffectiveSettings Effective = FTeskuConfig::Effective();
	EXPECT_EQ(Utf8(Effective.ApiEndpoint), "HTTPS://Staging.Tesku.Example/api/public/v1");
	EXPECT_EQ(Effective.Overridden, TArray<FString>({TEXT("api_endpoint")}));
	EXPECT_EQ(Utf8(UTeskuSettings::Get()->ApiEndpoint), Utf8(FTeskuEndpoints::DefaultApi()));
	EXPECT_FALSE(std::filesystem::exists(EditorSettingsIni()));

	// Plain http stays possible to this computer, where a test server or a proxy runs.
	for (const TCHAR* Local : {TEXT("http://localhost:8080/api"), TEXT("http://127.0.0.1:9/api"), TEXT("http://[::1]:81/api")})
	{
		const FString Params = FString::Printf(TEXT("{\"api_endpoint\":\"%s\"}"), Local);
		ASSERT_TRUE(FTeskuConfig::Configure(Json(*Params)).HasValue()) << Utf8(Local);
		EXPECT_EQ(Utf8(FTeskuConfig::Effective().ApiEndpoint), Utf8(Local));
	}

	// An empty text removes an earlier override; nothing at all changes nothing.
	ASSERT_TRUE(FTeskuConfig::Configure(Json(TEXT("{\"api_endpoint\":\"\",\"other\":1}"))).HasValue());
	EXPECT_TRUE(FTeskuConfig::RuntimeOverrides().IsEmpty());
	EXPECT_TRUE(FTeskuConfig::Configure(Json(TEXT("{}"))).HasValue());
	EXPECT_TRUE(FTeskuConfig::Configure(nullptr).HasValue());
	EXPECT_TRUE(FTeskuConfig::RuntimeOverrides().IsEmpty());

	// Numbers and booleans count in their text form.
	ASSERT_TRUE(FTeskuConfig::Configure(Json(TEXT("{\"api_key\":12345678901}"))).HasValue());
	EXPECT_EQ(Utf8(FTeskuConfig::Effective().ApiKey), "12345678901");
}

TEST_F(FTeskuConfigTest, ConfigureWithPersistStoresTheSettingsAndTheKey)
{
	const FString Cache = Str(Root / "my cache");
	const FString Params = FString::Printf(
		TEXT("{\"api_endpoint\":\"https://staging.tesku.example/v1//\",\"cache_dir\":\"%s\",\"api_key\":\" tk_persisted_key_42 \",\"persist\":true}"), *Cache);
	ASSERT_TRUE(FTeskuConfig::Configure(Json(*Params)).HasValue());
	EXPECT_EQ(Utf8(FTeskuSecretStore::Get()), "tk_persisted_key_42");
	EXPECT_EQ(FTeskuConfig::RuntimeOverrides().Num(), 3) << "the values also hold as overrides for this process";
	EXPECT_EQ(Utf8(UTeskuSettings::Get()->ApiEndpoint), "https://staging.tesku.example/v1");
	const std::string Ini = ReadText(EditorSettingsIni());
	EXPECT_NE(Ini.find("\nApiEndpoint=https://staging.tesku.example/v1\n"), std::string::npos);
	EXPECT_NE(Ini.find("\nCacheDir=(Path=\"" + Utf8(Cache) + "\")\n"), std::string::npos);
	EXPECT_TRUE(FilesContaining("tk_persisted_key_42").empty());

	// The next editor reads them back.
	Reset();
	FTeskuEffectiveSettings Effective = FTeskuConfig::Effective();
	EXPECT_EQ(Utf8(Effective.ApiEndpoint), "https://staging.tesku.example/v1");
	EXPECT_EQ(Utf8(Effective.CacheDir), Utf8(Cache));
	EXPECT_EQ(Utf8(Effective.KeySource), "stored");

	// Empty values with persist: the endpoint goes back to the default, the key store is cleared.
	ASSERT_TRUE(FTeskuConfig::Configure(Json(TEXT("{\"api_endpoint\":\"\",\"api_key\":\"\",\"persist\":true}"))).HasValue());
	EXPECT_EQ(Utf8(UTeskuSettings::Get()->ApiEndpoint), Utf8(FTeskuEndpoints::DefaultApi()));
	EXPECT_FALSE(FTeskuSecretStore::IsSet());
	EXPECT_FALSE(std::filesystem::exists(CredentialsFile()));
	Effective = FTeskuConfig::Effective();
	EXPECT_FALSE(Effective.HasKey());
	EXPECT_FALSE(Effective.Overridden.Contains(TEXT("api_key")));
}

TEST_F(FTeskuConfigTest, ConfigureWithPersistReportsASettingsFileThatCannotBeWrittenAndChangesNothing)
{
	// A folder in the settings file's place: it cannot be written (root included).
	std::filesystem::create_directories(EditorSettingsIni());
	const FString Before = FTeskuConfig::Effective().ApiEndpoint;
	const TValueOrError<void, FTeskuError> Result =
		FTeskuConfig::Configure(Json(TEXT("{\"api_endpoint\":\"https://elsewhere.tesku.example/v1\",\"api_key\":\"tk_x_123456789\",\"persist\":true}")));
	ASSERT_TRUE(Result.HasError());
	EXPECT_EQ(Utf8(Result.GetError().Code), "settings_not_saved");
	EXPECT_NE(Utf8(Result.GetError().Message).find("cannot be written. Nothing was changed."), std::string::npos);
	// Not kept means not applied: neither this session nor the settings object took it.
	EXPECT_EQ(Utf8(FTeskuConfig::Effective().ApiEndpoint), Utf8(Before));
	EXPECT_NE(Utf8(UTeskuSettings::Get()->ApiEndpoint), "https://elsewhere.tesku.example/v1");
	EXPECT_TRUE(FTeskuConfig::RuntimeOverrides().IsEmpty());
	EXPECT_FALSE(FTeskuSecretStore::IsSet());
}

TEST_F(FTeskuConfigTest, ConfigureReportsAKeyStoreThatCannotStore)
{
	// A folder in the key file's place: the key cannot be written.
	std::filesystem::create_directories(CredentialsFile());
	FLogCapture Log;
	const TValueOrError<void, FTeskuError> Result =
		FTeskuConfig::Configure(Json(TEXT("{\"api_key\":\"tk_unstorable_123456\",\"cache_dir\":\"/abs/cache\",\"persist\":true}")));
	ASSERT_TRUE(Result.HasError());
	EXPECT_EQ(Result.GetError().Kind, ETeskuErrorKind::Service);
	EXPECT_EQ(Utf8(Result.GetError().Code), "secret_store");
	EXPECT_EQ(Utf8(Result.GetError().Message), "Could not store the API key on this machine.");
	EXPECT_EQ(FTeskuConfig::RuntimeOverrides().Num(), 2) << "the overrides stay in force";
	EXPECT_NE(ReadText(EditorSettingsIni()).find("/abs/cache"), std::string::npos) << "what was saved before stays saved";
	for (const FCapturedLogLine& Line : Log.GetLines()) { EXPECT_FALSE(Line.Message.Contains(TEXT("tk_unstorable_123456"))); }
}

TEST_F(FTeskuConfigTest, DescribeShowsTheConfigurationButNeverTheKey)
{
	FTeskuSecretStore::Set(StoredKey);
	FTeskuConfig::SetRuntimeOverrides({{TEXT("api_key"), TEXT("tk_override_secret_999")}});
	const TSharedPtr<FJsonObject> Description = FTeskuConfig::Describe(TEXT("1.2.3"), TEXT("5.7.0"), true);

	TArray<FString> Keys;
	Description->Values.GetKeys(Keys);
	EXPECT_EQ(Keys, TArray<FString>({TEXT("version"), TEXT("background"), TEXT("unreal_version"), TEXT("api_key_set"), TEXT("api_key_source"),
		TEXT("api_endpoint"), TEXT("storage_configured"), TEXT("storage_problem"), TEXT("cache_dir"), TEXT("downloads_dir"), TEXT("overridden")}));
	EXPECT_EQ(Utf8(Description->GetStringField(TEXT("version"))), "1.2.3");
	EXPECT_TRUE(Description->GetBoolField(TEXT("background")));
	EXPECT_EQ(Utf8(Description->GetStringField(TEXT("unreal_version"))), "5.7.0");
	EXPECT_TRUE(Description->GetBoolField(TEXT("api_key_set")));
	EXPECT_EQ(Utf8(Description->GetStringField(TEXT("api_key_source"))), "override");
	EXPECT_TRUE(Description->GetBoolField(TEXT("storage_configured")));
	EXPECT_EQ(Utf8(Description->GetStringField(TEXT("storage_problem"))), "");
	EXPECT_EQ(Utf8(Description->GetStringField(TEXT("cache_dir"))), Utf8(FTeskuStorage::DefaultCacheDir()));
	EXPECT_EQ(Description->GetArrayField(TEXT("overridden")).Num(), 1);
	const FString Text = Write(Description);
	EXPECT_FALSE(Text.Contains(TEXT("tk_override_secret_999")));
	EXPECT_FALSE(Text.Contains(TEXT("tk_override")));
	EXPECT_FALSE(Text.Contains(StoredKey));
	EXPECT_EQ(Utf8(FTeskuSecretStore::Get()), Utf8(StoredKey));
	FTeskuSecretStore::Clear();
}

TEST_F(FTeskuConfigTest, DescribeReportsUnusableStorage)
{
	WriteText(Root / "a-file", "x");
	FTeskuConfig::SetRuntimeOverrides({{TEXT("cache_dir"), Str(Root / "a-file" / "cache")}});
	const TSharedPtr<FJsonObject> Description = FTeskuConfig::Describe(TEXT("1"), TEXT("5.7.0"), false);
	EXPECT_FALSE(Description->GetBoolField(TEXT("storage_configured")));
	EXPECT_EQ(Utf8(Description->GetStringField(TEXT("storage_problem"))), "Cannot create the cache_dir folder");
}

TEST_F(FTeskuConfigTest, OpenSessionChecksWhatTheOperationNeeds)
{
	EXPECT_TRUE(FTeskuConfig::OpenSession(false, false).HasValue());
	const TValueOrError<FTeskuEffectiveSettings, FTeskuError> NoKey = FTeskuConfig::OpenSession(true, false);
	ASSERT_TRUE(NoKey.HasError());
	EXPECT_EQ(NoKey.GetError().Kind, ETeskuErrorKind::Auth);
	EXPECT_EQ(NoKey.GetError().Status, 401);
	EXPECT_EQ(Utf8(NoKey.GetError().Code), "auth");
	EXPECT_EQ(Utf8(NoKey.GetError().Message), "Set your Tesku API key in Editor Preferences > Plugins > Tesku.");

	setenv("TESKU_API_KEY", "tk_env_session_key_1", 1);
	TValueOrError<FTeskuEffectiveSettings, FTeskuError> WithKey = FTeskuConfig::OpenSession(true, true);
	ASSERT_TRUE(WithKey.HasValue());
	EXPECT_EQ(Utf8(WithKey.GetValue().ApiKey), "tk_env_session_key_1");
	EXPECT_TRUE(std::filesystem::is_directory(Config("Tesku/Unreal/cache")));
	EXPECT_TRUE(std::filesystem::is_directory(Documents("Tesku/Downloads")));

	WriteText(Root / "a-file", "x");
	FTeskuConfig::SetRuntimeOverrides({{TEXT("downloads_dir"), Str(Root / "a-file" / "downloads")}});
	const TValueOrError<FTeskuEffectiveSettings, FTeskuError> NoStorage = FTeskuConfig::OpenSession(false, true);
	ASSERT_TRUE(NoStorage.HasError());
	EXPECT_EQ(NoStorage.GetError().Kind, ETeskuErrorKind::Service);
	EXPECT_EQ(Utf8(NoStorage.GetError().Code), "storage");
	EXPECT_EQ(Utf8(NoStorage.GetError().Message), "Cannot create " + (Root / "a-file" / "downloads").string());
}

TEST_F(FTeskuConfigTest, AnEndpointThatWouldSendTheKeyInClearIsNeverUsed)
{
	setenv("TESKU_API_KEY", "tk_env_key_for_endpoints", 1);

	// Stored: ignored with a warning, the next source decides.
	{
		FLogCapture Log;
		UTeskuSettings::Get()->ApiEndpoint = TEXT("http://stored-plain.tesku.example/api/public/v1");
		setenv("TESKU_API_ENDPOINT", "https://env-ok.tesku.example", 1);
		EXPECT_EQ(Utf8(FTeskuConfig::Effective().ApiEndpoint), "https://env-ok.tesku.example");
		EXPECT_EQ(Log.Count(ELogVerbosity::Warning, FName(TEXT("LogTesku"))), 1);
		EXPECT_TRUE(Log.Contains(TEXT("Ignoring the stored API endpoint for stored-plain.tesku.example")));
		EXPECT_TRUE(FTeskuConfig::OpenSession(true, false).HasValue());
	}

	// Environment: refused with a clear error for operations that send the key.
	UTeskuSettings::Get()->ApiEndpoint = FTeskuEndpoints::DefaultApi();
	setenv("TESKU_API_ENDPOINT", "http://env-plain.tesku.example", 1);
	const FTeskuEffectiveSettings Effective = FTeskuConfig::Effective();
	EXPECT_EQ(Utf8(Effective.ApiEndpoint), Utf8(FTeskuEndpoints::DefaultApi()));
	EXPECT_EQ(Utf8(Effective.EndpointProblem),
		"TESKU_API_ENDPOINT is refused: the API key goes only to https:// addresses (or plain http:// on this computer).");
	const TValueOrError<FTeskuEffectiveSettings, FTeskuError> Session = FTeskuConfig::OpenSession(true, false);
	ASSERT_TRUE(Session.HasError());
	EXPECT_EQ(Utf8(Session.GetError().Code), "insecure_endpoint");
	EXPECT_FALSE(Session.GetError().Message.Contains(TEXT("tk_env_key_for_endpoints")));
	EXPECT_TRUE(FTeskuConfig::OpenSession(false, false).HasValue());
	EXPECT_EQ(Utf8(FTeskuConfig::Describe(TEXT("1"), TEXT("5.7.0"), false)->GetStringField(TEXT("api_endpoint_problem"))), Utf8(Effective.EndpointProblem));

	// To this computer plain http is fine.
	setenv("TESKU_API_ENDPOINT", "http://localhost:8731/api/public/v1/", 1);
	EXPECT_EQ(Utf8(FTeskuConfig::Effective().ApiEndpoint), "http://localhost:8731/api/public/v1");
	EXPECT_TRUE(FTeskuConfig::Effective().EndpointProblem.IsEmpty());

	// An override made without Configure is held to the same rule.
	FLogCapture Log;
	FTeskuConfig::SetRuntimeOverrides({{TEXT("api_endpoint"), TEXT("http://override-plain.tesku.example")}});
	EXPECT_TRUE(FTeskuConfig::RuntimeOverrides().IsEmpty());
	EXPECT_EQ(Log.Count(ELogVerbosity::Warning), 1);
}

TEST(FTeskuEndpoints, KnowWhichAddressesCarryTheKeySafely)
{
	const struct
	{
		const TCHAR* Url;
		bool bSafe;
		const char* Host;
	} Cases[] = {
		{TEXT("https://api.tesku.example/api/public/v1"), true, "api.tesku.example"},
		{TEXT("HTTPS://API.TESKU.EXAMPLE"), true, "api.tesku.example"},
		{TEXT("http://api.tesku.example"), false, "api.tesku.example"},
		{TEXT("http://localhost:8080/x"), true, "localhost"},
		{TEXT("http://LOCALHOST"), true, "localhost"},
		{TEXT("http://127.0.0.1"), true, "127.0.0.1"},
		{TEXT("http://127.255.3.4:9/a?b"), true, "127.255.3.4"},
		{TEXT("http://[::1]:8080/"), true, "::1"},
		// A user part, back-slashes, blanks and control characters are read differently by
		// different readers, so no reader takes them: the HTTP library would go past the "@".
		{TEXT("http://user:pass@127.0.0.1/"), false, ""},
		{TEXT("http://127.0.0.1@evil.example/"), false, ""},
		{TEXT("http://127.0.0.1\\@otherhost/"), false, ""},
		{TEXT("http://127.0.0.1\\.evil.example/"), false, ""},
		{TEXT("http://127.0.0.1 @evil.example/"), false, ""},
		{TEXT("http://127.0.0.1\t.evil.example/"), false, ""},
		{TEXT("https://api.tesku.example\x7f/"), false, ""},
		{TEXT("http://127.0.0.1.evil.example/"), false, "127.0.0.1.evil.example"},
		{TEXT("http://localhost.evil.example/"), false, "localhost.evil.example"},
		{TEXT("http://10.0.0.1/"), false, "10.0.0.1"},
		{TEXT("http://256.0.0.1/"), false, "256.0.0.1"},
		{TEXT("ftp://localhost/"), false, ""},
		{TEXT("localhost:8080"), false, ""},
	};
	for (const auto& Case : Cases)
	{
		EXPECT_EQ(FTeskuEndpoints::CarriesKeySafely(Case.Url), Case.bSafe) << Utf8(Case.Url);
		EXPECT_EQ(Utf8(FTeskuEndpoints::HostOf(Case.Url)), Case.Host) << Utf8(Case.Url);
	}
	EXPECT_TRUE(FTeskuEndpoints::Check(FTeskuEndpoints::DefaultRelay(), TEXT("relay_endpoint")).HasValue());
	EXPECT_EQ(Utf8(FTeskuEndpoints::Check(TEXT("ws://x"), TEXT("relay_endpoint")).GetError().Message), "relay_endpoint must start with http:// or https://.");
	EXPECT_EQ(Utf8(FTeskuEndpoints::Check(TEXT("http://127.0.0.1\\@otherhost"), TEXT("api_endpoint")).GetError().Message),
		"api_endpoint must be a plain address: no user name, @, back-slashes, blanks or control characters.");
}

TEST_F(FTeskuConfigTest, JobThreadsReadTheSettingsAsTheGameThreadLastLeftThem)
{
	UTeskuSettings* Settings = UTeskuSettings::Get();
	const TCHAR* const Endpoints[] = {TEXT("https://one.tesku.example"), TEXT("https://two.tesku.example")};
	std::atomic<bool> bStop{false};
	std::atomic<int32> Unexpected{0};
	std::atomic<int32> Reads{0};
	std::thread Job([&]() {
		while (!bStop.load())
		{
			const FString Endpoint = FTeskuConfig::Effective().ApiEndpoint;
			if (Endpoint != Endpoints[0] && Endpoint != Endpoints[1] && Endpoint != FTeskuEndpoints::DefaultApi()) { ++Unexpected; }
			++Reads;
		}
	});
	for (int32 Index = 0; Index < 400 || Reads.load() < 20; ++Index)
	{
		Settings->ApiEndpoint = Endpoints[Index % 2];
		(void)FTeskuConfig::Effective();
	}
	bStop = true;
	Job.join();
	EXPECT_EQ(Unexpected.load(), 0);

	// An edit on the game thread is what a job started afterwards sees.
	ASSERT_TRUE(UE::Testing::SimulatePropertyEdit(Settings, TEXT("ApiEndpoint"), TEXT("https://edited.tesku.example")));
	FString Seen;
	std::thread After([&Seen]() { Seen = FTeskuConfig::Effective().ApiEndpoint; });
	After.join();
	EXPECT_EQ(Utf8(Seen), "https://edited.tesku.example");
}
