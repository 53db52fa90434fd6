// The Geometry Script module loads by name, and a test can switch it off as a disabled plug-in is:
// not loaded, not loadable, not found, until switched on again.
#include <gtest/gtest.h>

#include "GeometryScript/GeometryScriptTypes.h"

#include "Modules/ModuleManager.h"
#include "Testing/ModuleTesting.h"

TEST(FGeometryScriptModuleTest, LoadsByNameAndCanBeSwitchedOffForATest)
{
	// A class of the module keeps its library linked in, which registers the module.
	ASSERT_NE(UGeometryScriptDebug::StaticClass(), nullptr);
	const FName Name(TEXT("GeometryScriptingCore"));
	IModuleInterface* Module = FModuleManager::Get().LoadModule(Name);
	ASSERT_NE(Module, nullptr);
	EXPECT_TRUE(FModuleManager::Get().IsModuleLoaded(Name));

	UE::Testing::SetModuleUnavailable(Name, true);
	EXPECT_FALSE(FModuleManager::Get().IsModuleLoaded(Name));
	EXPECT_FALSE(FModuleManager::Get().ModuleExists(TEXT("GeometryScriptingCore")));
	EModuleLoadResult Reason = EModuleLoadResult::Success;
	EXPECT_EQ(FModuleManager::Get().LoadModuleWithFailureReason(Name, Reason), nullptr);
	EXPECT_EQ(Reason, EModuleLoadResult::FileNotFound);

	UE::Testing::SetModuleUnavailable(Name, false);
	EXPECT_EQ(FModuleManager::Get().LoadModule(Name), Module);
}
