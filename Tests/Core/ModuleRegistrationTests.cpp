// A module library a program is linked against registers its module as the library loads, even
// when nothing calls into the library: linkers that drop unreferenced libraries (--as-needed)
// must not drop a module, or loading it by name finds nothing.
#include "CoreMinimal.h"

#include <gtest/gtest.h>
#include "Modules/ModuleManager.h"

TEST(FModuleRegistrationTest, ALinkedModuleThatNothingCallsRegistersAndLoadsByName)
{
	// The audio decoder's library exports nothing: only its registration keeps it of use.
	const FName Name(TEXT("BinkAudioDecoder"));
	ASSERT_TRUE(FModuleManager::Get().ModuleExists(TEXT("BinkAudioDecoder"))) << "the linked library was dropped or never registered";
	IModuleInterface* Module = FModuleManager::Get().LoadModule(Name);
	ASSERT_NE(Module, nullptr);
	EXPECT_TRUE(FModuleManager::Get().IsModuleLoaded(Name));
	EXPECT_TRUE(FModuleManager::Get().UnloadModule(Name));
	EXPECT_FALSE(FModuleManager::Get().IsModuleLoaded(Name));
}
