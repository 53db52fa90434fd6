# Build helpers shared by the stand-in, the plug-in, the programs and the tests.

set(TESKU_GENERATED_DIR "${CMAKE_BINARY_DIR}/Generated")
file(MAKE_DIRECTORY "${TESKU_GENERATED_DIR}")

set(TESKU_WARNINGS
	-Wall -Wextra
	-Wno-unused-parameter -Wno-missing-field-initializers
	-Werror=return-type -Werror=delete-non-virtual-dtor -Werror=unused-result
	-Werror=format-security -Werror=sequence-point -Werror=init-self
	-Werror=uninitialized -Werror=overloaded-virtual -Werror=suggest-override
	-Werror=implicit-fallthrough -Werror=unused-variable -Werror=reorder)
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
	# A unity batch includes each source like a header, where GCC warns about every fixture in an
	# anonymous namespace; the batches are compiled as single files, so the warning is noise.
	list(APPEND TESKU_WARNINGS -Wno-subobject-linkage)
	# Calls within a module go straight to its own functions and may be inlined, as clang does: GCC
	# otherwise sends each call to an exported function through the PLT in case another library
	# replaces it, which no library here does (a hash's round function was a PLT call per 8 bytes).
	add_compile_options(-fno-semantic-interposition)
endif()

if(TESKU_SANITIZE STREQUAL "address")
	add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer)
	add_link_options(-fsanitize=address,undefined)
elseif(TESKU_SANITIZE STREQUAL "thread")
	add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
	add_link_options(-fsanitize=thread)
endif()
# The fuzz build instruments every module it compiles for coverage and checks it with the
# sanitizers, so a fuzzer finds faults in the readers it drives and not only in its own file.
# Modules the fuzzers link but feed no outside input to are not compiled again: with
# TESKU_FUZZ_REUSE_BUILD (the main build's folder) they are taken from that build as it is,
# brought up to date there first.
set(TESKU_FUZZ_REUSE_BUILD "" CACHE PATH "Fuzz build: the main build whose uninstrumented modules it links")
set(TESKU_FUZZ_REUSED_MODULES Engine MeshDescription StaticMeshDescription ImageWrapper ImageCore PhysicsCore
	DeveloperSettings GameplayTags Http Projects CACHE STRING "Fuzz build: the modules taken from TESKU_FUZZ_REUSE_BUILD")
if(TESKU_FUZZERS)
	add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer)
	add_link_options(-fsanitize=address,undefined)
	# Every fuzzer and seed program, so that one build compiles them all with every core busy
	# (one build per fuzz folder leaves cores idle at the end of each).
	add_custom_target(TeskuFuzzers)
	if(TESKU_FUZZ_REUSE_BUILD)
		# The main build's own ninja relinks nothing when it is current. The libraries are copied
		# beside the instrumented ones, so one search path finds every module and no module is
		# loaded from the main build in its uninstrumented form.
		set(ReusedFiles "")
		set(CopyReused "")
		foreach(Reused IN LISTS TESKU_FUZZ_REUSED_MODULES)
			set(File "libPlatform-${Reused}.so")
			list(APPEND ReusedFiles "${CMAKE_LIBRARY_OUTPUT_DIRECTORY}/${File}")
			list(APPEND CopyReused COMMAND "${CMAKE_COMMAND}" -E copy_if_different
				"${TESKU_FUZZ_REUSE_BUILD}/lib/${File}" "${CMAKE_LIBRARY_OUTPUT_DIRECTORY}/${File}")
		endforeach()
		string(JOIN " " ReusedTargets ${TESKU_FUZZ_REUSED_MODULES})
		add_custom_target(TeskuFuzzReusedModules
			COMMAND sh -c "\"$0\" --build \"$1\" --parallel \"\${TESKU_FUZZ_JOBS:-3}\" --target ${ReusedTargets}"
				"${CMAKE_COMMAND}" "${TESKU_FUZZ_REUSE_BUILD}"
			${CopyReused}
			BYPRODUCTS ${ReusedFiles}
			COMMENT "Bringing the main build's uninstrumented modules up to date"
			USES_TERMINAL VERBATIM)
	endif()
endif()

# A module of the main build, linked as it is into the fuzz build (see TESKU_FUZZ_REUSE_BUILD).
function(tesku_reused_module Name Includes Definition Deps)
	add_library(${Name} SHARED IMPORTED GLOBAL)
	set_target_properties(${Name} PROPERTIES
		IMPORTED_LOCATION "${CMAKE_LIBRARY_OUTPUT_DIRECTORY}/libPlatform-${Name}.so"
		IMPORTED_SONAME "libPlatform-${Name}.so"
		INTERFACE_INCLUDE_DIRECTORIES "${Includes}"
		INTERFACE_COMPILE_DEFINITIONS "${Definition}"
		INTERFACE_LINK_LIBRARIES "${Deps};TeskuFuzzReusedModuleBuild")
	if(NOT TARGET TeskuFuzzReusedModuleBuild)
		# Whatever links a reused module builds after the main build brought it up to date.
		add_library(TeskuFuzzReusedModuleBuild INTERFACE)
		add_dependencies(TeskuFuzzReusedModuleBuild TeskuFuzzReusedModules)
	endif()
endfunction()

# tesku_fuzzer(<Name> SOURCES ... DEPS ...): a libFuzzer target of the fuzz build.
function(tesku_fuzzer Name)
	cmake_parse_arguments(F "" "" "SOURCES;DEPS;INCLUDES" ${ARGN})
	add_executable(${Name} ${F_SOURCES})
	target_link_libraries(${Name} PRIVATE ${F_DEPS})
	target_include_directories(${Name} PRIVATE "${CMAKE_CURRENT_SOURCE_DIR}" ${F_INCLUDES})
	target_compile_options(${Name} PRIVATE -fsanitize=fuzzer)
	target_link_options(${Name} PRIVATE -fsanitize=fuzzer)
	tesku_apply_warnings(${Name})
	add_dependencies(TeskuFuzzers ${Name})
endfunction()

# tesku_fuzzer_seeds(<Name> SOURCES ... DEPS ...): the program that writes a fuzz folder's seeds.
function(tesku_fuzzer_seeds Name)
	cmake_parse_arguments(F "" "" "SOURCES;DEPS;INCLUDES" ${ARGN})
	add_executable(${Name} ${F_SOURCES} "${CMAKE_SOURCE_DIR}/Tests/Support/Fuzz/FuzzSeedWriter.cpp")
	target_link_libraries(${Name} PRIVATE ${F_DEPS})
	target_include_directories(${Name} PRIVATE "${CMAKE_CURRENT_SOURCE_DIR}" "${CMAKE_SOURCE_DIR}/Tests/Support/Fuzz" ${F_INCLUDES})
	tesku_apply_warnings(${Name})
	add_dependencies(TeskuFuzzers ${Name})
endfunction()

# The header tool does not exist here: every plug-in header's "X.generated.h" is an empty file.
function(tesku_generate_empty_headers DIR)
	file(GLOB_RECURSE Headers CONFIGURE_DEPENDS "${DIR}/*.h")
	foreach(Header IN LISTS Headers)
		get_filename_component(Stem "${Header}" NAME_WE)
		set(Out "${TESKU_GENERATED_DIR}/${Stem}.generated.h")
		if(NOT EXISTS "${Out}")
			file(WRITE "${Out}" "#pragma once\n")
		endif()
	endforeach()
endfunction()

function(tesku_apply_warnings Target)
	target_compile_options(${Target} PRIVATE
		$<$<COMPILE_LANGUAGE:CXX>:${TESKU_WARNINGS}>)
endfunction()

# Module code is built without C++ exceptions, as the engine builds its modules: fallible work
# returns a value or an error, and no unit pays for the unwinding paths of every destructor call
# (about an eighth of an editor unit's compile). A source that catches what a library throws
# names itself in EXCEPTIONS and compiles with them on its own, outside the unity batches and the
# shared header, which is precompiled without them. Tests and programs keep them.
function(tesku_module_code Target)
	cmake_parse_arguments(C "" "" "EXCEPTIONS" ${ARGN})
	target_compile_options(${Target} PRIVATE $<$<COMPILE_LANGUAGE:CXX>:-fno-exceptions>)
	foreach(Source IN LISTS C_EXCEPTIONS)
		set_source_files_properties("${CMAKE_CURRENT_SOURCE_DIR}/${Source}" TARGET_DIRECTORY ${Target} PROPERTIES
			COMPILE_OPTIONS -fexceptions SKIP_PRECOMPILE_HEADERS ON SKIP_UNITY_BUILD_INCLUSION ON)
	endforeach()
endfunction()

# Build speed. Every module and test binary compiles its sources in unity batches (one compile of
# the shared headers per batch) and reuses one precompiled header made once for the whole tree:
# CoreMinimal.h for the modules and (made as executables are) for the programs, CoreMinimal.h with
# GoogleTest for the test binaries, or a larger one for those that link the engine, the core module
# or the editor (tesku_test_pch_tier). A target whose sources do not compile together opts out with
# NO_UNITY "<why>".
option(TESKU_UNITY_BUILD "Compile modules and tests in unity batches" ON)
option(TESKU_PCH "Precompile CoreMinimal.h (and GoogleTest for the tests) once for the tree" ON)
set(TESKU_UNITY_FILES 16 CACHE STRING "Sources per unity batch unless a target sets its own")

# tesku_speed_up(<Target> <PCH producer or empty> [NO_UNITY reason] [UNITY_BATCH n])
function(tesku_speed_up Target Producer)
	cmake_parse_arguments(S "" "NO_UNITY;UNITY_BATCH" "" ${ARGN})
	if(TESKU_UNITY_BUILD AND NOT S_NO_UNITY)
		if(NOT S_UNITY_BATCH)
			set(S_UNITY_BATCH ${TESKU_UNITY_FILES})
		endif()
		# Every compile loads the precompiled header (seconds of CPU each) and the module's own
		# headers again, so a folder's files are batched together and small folders share a
		# batch: whole folders are packed in order, and a folder that does not fit in the open
		# batch starts the next one. Names private to a file differ from the target's others.
		get_target_property(Sources ${Target} SOURCES)
		set(Folders "")
		foreach(Source IN LISTS Sources)
			if(NOT Source MATCHES "\\.(cpp|c)$")
				continue()
			endif()
			get_filename_component(Folder "${Source}" DIRECTORY)
			string(MAKE_C_IDENTIFIER "${Folder}" Key)
			if(NOT DEFINED Files_${Key})
				set(Files_${Key} "")
				list(APPEND Folders "${Folder}")
			endif()
			list(APPEND Files_${Key} "${Source}")
		endforeach()
		set(Batch 0)
		set(Fill 0)
		set(Name "")
		foreach(Folder IN LISTS Folders)
			string(MAKE_C_IDENTIFIER "${Folder}" Key)
			list(LENGTH Files_${Key} Count)
			math(EXPR After "${Fill} + ${Count}")
			if(Fill GREATER 0 AND After GREATER S_UNITY_BATCH)
				math(EXPR Batch "${Batch} + 1")
				set(Fill 0)
			endif()
			foreach(Source IN LISTS Files_${Key})
				if(Fill EQUAL S_UNITY_BATCH)
					math(EXPR Batch "${Batch} + 1")
					set(Fill 0)
				endif()
				if(Fill EQUAL 0)
					# A batch is named after the folder it starts in, for the build's reports.
					get_filename_component(Name "${Folder}" NAME)
					string(MAKE_C_IDENTIFIER "${Name}" Name)
				endif()
				set_property(SOURCE "${Source}" TARGET_DIRECTORY ${Target} PROPERTY UNITY_GROUP "${Name}_${Batch}")
				math(EXPR Fill "${Fill} + 1")
			endforeach()
		endforeach()
		set_target_properties(${Target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_MODE GROUP)
	endif()
	if(TESKU_PCH AND Producer AND TARGET ${Producer})
		target_precompile_headers(${Target} REUSE_FROM ${Producer})
	endif()
endfunction()

# The NO_UNITY and UNITY_BATCH arguments a helper parsed with Prefix, to hand to tesku_speed_up.
function(tesku_speed_options Prefix Out)
	set(Options "")
	if(${Prefix}_NO_UNITY)
		list(APPEND Options NO_UNITY "${${Prefix}_NO_UNITY}")
	endif()
	if(${Prefix}_UNITY_BATCH)
		list(APPEND Options UNITY_BATCH "${${Prefix}_UNITY_BATCH}")
	endif()
	set(${Out} ${Options} PARENT_SCOPE)
endfunction()

# The makers of the shared precompiled headers: objects of an empty source, compiled as the
# targets that reuse them are (code for shared libraries, or for executables), because the
# compiler refuses a header precompiled with other code-model options or macro definitions.
# USES takes the targets' include folders and definitions without depending on them, so that
# those targets can reuse the header too.
function(tesku_pch_producer Name Kind)
	cmake_parse_arguments(P "" "" "USES;LIBS;HEADERS" ${ARGN})
	if(NOT TESKU_PCH)
		return()
	endif()
	set(Source "${TESKU_GENERATED_DIR}/Pch/${Name}.cpp")
	if(NOT EXISTS "${Source}")
		file(WRITE "${Source}" "// Only here to precompile the shared headers.\n")
	endif()
	add_library(${Name} OBJECT "${Source}")
	target_link_libraries(${Name} PRIVATE ${P_LIBS})
	foreach(Used IN LISTS P_USES)
		target_include_directories(${Name} PRIVATE $<TARGET_PROPERTY:${Used},INTERFACE_INCLUDE_DIRECTORIES>)
		target_compile_definitions(${Name} PRIVATE $<TARGET_PROPERTY:${Used},INTERFACE_COMPILE_DEFINITIONS>)
	endforeach()
	if(Kind STREQUAL "EXECUTABLE")
		set_target_properties(${Name} PROPERTIES POSITION_INDEPENDENT_CODE OFF)
		target_compile_options(${Name} PRIVATE ${CMAKE_CXX_COMPILE_OPTIONS_PIE})
	else()
		tesku_module_code(${Name})
	endif()
	tesku_apply_warnings(${Name})
	if(CMAKE_CXX_COMPILER_ID MATCHES "Clang")
		# Without header times in it, the same headers give the same precompiled bytes in every
		# checkout, so a compiler cache can serve one checkout's objects to another.
		target_compile_options(${Name} PRIVATE "SHELL:-Xclang -fno-pch-timestamp")
	endif()
	target_precompile_headers(${Name} PRIVATE ${P_HEADERS})
endfunction()

# The targets named, with every target they bring in through their public links, in Out.
function(tesku_link_closure Out)
	set(Pending ${ARGN})
	set(Closure "")
	while(Pending)
		list(POP_FRONT Pending Target)
		if(NOT TARGET "${Target}" OR Target IN_LIST Closure)
			continue()
		endif()
		list(APPEND Closure "${Target}")
		get_target_property(Links ${Target} INTERFACE_LINK_LIBRARIES)
		if(Links)
			list(APPEND Pending ${Links})
		endif()
	endwhile()
	set(${Out} ${Closure} PARENT_SCOPE)
endfunction()

# tesku_test_pch_tier(<Name> MODULES modules... HEADERS headers...)
# A richer precompiled header for the test binaries that link every one of MODULES: the shared
# test header's CoreMinimal.h and GoogleTest, then the headers most of their unity batches
# include, parsed once for all of them instead of once per batch. Tiers are declared from
# the smallest up; a binary takes the last one whose modules it links (so it compiles with the
# same definitions the header was made with), else TeskuPchTest. Only in unity builds: the
# build of single files keeps the small header, so that each header there still has to include
# what it uses.
function(tesku_test_pch_tier Name)
	cmake_parse_arguments(P "" "" "MODULES;HEADERS" ${ARGN})
	if(NOT TESKU_PCH OR NOT TESKU_UNITY_BUILD)
		return()
	endif()
	tesku_link_closure(Needs ${P_MODULES})
	tesku_pch_producer(${Name} EXECUTABLE USES ${Needs} LIBS GTest::gmock
		HEADERS <CoreMinimal.h> <gtest/gtest.h> ${P_HEADERS})
	set_property(TARGET ${Name} PROPERTY TESKU_PCH_NEEDS "${Needs}")
	set_property(GLOBAL APPEND PROPERTY TESKU_TEST_PCH_TIERS ${Name})
endfunction()

# The precompiled header for a test target linking Deps, in Out: see tesku_test_pch_tier.
function(tesku_test_pch Out)
	tesku_link_closure(Linked ${ARGN})
	set(Chosen TeskuPchTest)
	get_property(Tiers GLOBAL PROPERTY TESKU_TEST_PCH_TIERS)
	foreach(Tier IN LISTS Tiers)
		get_target_property(Needs ${Tier} TESKU_PCH_NEEDS)
		set(bLinksAll TRUE)
		foreach(Need IN LISTS Needs)
			if(NOT Need IN_LIST Linked)
				set(bLinksAll FALSE)
				break()
			endif()
		endforeach()
		if(bLinksAll)
			set(Chosen ${Tier})
		endif()
	endforeach()
	set(${Out} ${Chosen} PARENT_SCOPE)
endfunction()

# Libraries linked only into executables (test support, fakes) compile as executables do, so
# they can reuse the executables' precompiled header.
function(tesku_executable_code Target)
	set_target_properties(${Target} PROPERTIES POSITION_INDEPENDENT_CODE OFF)
	target_compile_options(${Target} PRIVATE ${CMAKE_CXX_COMPILE_OPTIONS_PIE})
endfunction()

# tesku_module(<Name> [PLATFORM] [DEPS targets...] [PRIVATE_DEPS targets...]
#              [LIBS libs...] [PRIVATE_LIBS libs...] [API macro] [NO_PCH]
#              [NO_UNITY reason] [UNITY_BATCH n] [EXCEPTIONS sources...])
# A module is a shared library built from Public/ and Private/ of the current folder.
# Platform modules are named after the engine module they stand in for; every module
# exports <UPPERNAME>_API and gets the empty generated headers on its include path.
function(tesku_module Name)
	cmake_parse_arguments(M "PLATFORM;NO_PCH" "API;NO_UNITY;UNITY_BATCH" "DEPS;PRIVATE_DEPS;LIBS;PRIVATE_LIBS;INCLUDES;EXCEPTIONS" ${ARGN})
	if(M_API)
		set(Api "${M_API}")
	else()
		string(TOUPPER "${Name}_API" Api)
	endif()
	if(TESKU_FUZZERS AND TESKU_FUZZ_REUSE_BUILD AND M_PLATFORM AND Name IN_LIST TESKU_FUZZ_REUSED_MODULES)
		tesku_generate_empty_headers("${CMAKE_CURRENT_SOURCE_DIR}")
		set(Includes "${CMAKE_CURRENT_SOURCE_DIR}/Public" "${TESKU_GENERATED_DIR}" ${M_INCLUDES})
		set(Deps ${M_DEPS} ${M_LIBS})
		tesku_reused_module(${Name} "${Includes}" "${Api}=__attribute__((visibility(\"default\")))" "${Deps}")
		return()
	endif()
	file(GLOB_RECURSE Sources CONFIGURE_DEPENDS
		"${CMAKE_CURRENT_SOURCE_DIR}/Private/*.cpp"
		"${CMAKE_CURRENT_SOURCE_DIR}/Private/*.c"
		"${CMAKE_CURRENT_SOURCE_DIR}/Public/*.cpp")
	file(GLOB_RECURSE Headers CONFIGURE_DEPENDS
		"${CMAKE_CURRENT_SOURCE_DIR}/Public/*.h"
		"${CMAKE_CURRENT_SOURCE_DIR}/Private/*.h")
	if(NOT Sources)
		set(Stub "${CMAKE_CURRENT_BINARY_DIR}/${Name}Stub.cpp")
		file(WRITE "${Stub}" "// ${Name} has no sources yet.\n")
		list(APPEND Sources "${Stub}")
	endif()
	add_library(${Name} SHARED ${Sources} ${Headers})
	set_property(GLOBAL APPEND PROPERTY TESKU_MODULE_TARGETS ${Name})
	if(M_PLATFORM)
		set_target_properties(${Name} PROPERTIES OUTPUT_NAME "Platform-${Name}")
	else()
		set_target_properties(${Name} PROPERTIES OUTPUT_NAME "UnrealEditor-${Name}")
	endif()
	target_include_directories(${Name} PUBLIC
		"${CMAKE_CURRENT_SOURCE_DIR}/Public" "${TESKU_GENERATED_DIR}" ${M_INCLUDES})
	if(EXISTS "${CMAKE_CURRENT_SOURCE_DIR}/Private")
		target_include_directories(${Name} PRIVATE "${CMAKE_CURRENT_SOURCE_DIR}/Private")
	endif()
	target_compile_definitions(${Name} PUBLIC "${Api}=__attribute__((visibility(\"default\")))")
	target_link_libraries(${Name} PUBLIC ${M_DEPS} ${M_LIBS} PRIVATE ${M_PRIVATE_DEPS} ${M_PRIVATE_LIBS})
	tesku_apply_warnings(${Name})
	tesku_module_code(${Name} EXCEPTIONS ${M_EXCEPTIONS})
	tesku_generate_empty_headers("${CMAKE_CURRENT_SOURCE_DIR}")
	tesku_speed_options(M Speed)
	if(Name STREQUAL "Core")
		# Core comes first; every later module reuses this CoreMinimal.h.
		tesku_pch_producer(TeskuPchModule SHARED USES Core HEADERS <CoreMinimal.h>)
		tesku_pch_producer(TeskuPchProgram EXECUTABLE USES Core HEADERS <CoreMinimal.h>)
	endif()
	set(Producer "")
	if(NOT M_NO_PCH)
		set(Producer TeskuPchModule)
	endif()
	tesku_speed_up(${Name} "${Producer}" ${Speed})
endfunction()

# tesku_program(<Name> SOURCES... DEPS...)
# A program (the command-line editor, the content programs, the benchmarks) reuses the programs'
# CoreMinimal.h: parsing it again took most of each of their compiles.
function(tesku_program Name)
	cmake_parse_arguments(P "" "" "SOURCES;DEPS" ${ARGN})
	add_executable(${Name} ${P_SOURCES})
	target_link_libraries(${Name} PRIVATE ${P_DEPS})
	tesku_apply_warnings(${Name})
	tesku_speed_up(${Name} TeskuPchProgram NO_UNITY "a program's few files")
endfunction()

# tesku_test(<Name> [SOURCES ...] [DEPS ...] [LABELS ...] [TIMEOUT s]
#            [INCLUDES dirs...] [SUPPORT sources...] [DEPENDS targets...] [SHARDS Sub=n...]
#            [NO_UNITY reason] [UNITY_BATCH n] [NO_PCH])
# The GoogleTest binaries of one module's test folder. With SOURCES: one binary <Name> of them.
# Without: every immediate sub-folder that holds tests becomes a binary of its own,
# <Name>_<SubFolder> (so a change in one subsystem relinks and reruns only its tests, and a new
# sub-folder is a new binary), and the tests at the folder's top form <Name>. Shared support is
# every .cpp under a Support/ folder or named *Support.cpp or *Helpers.cpp, plus SUPPORT; it is
# compiled once and linked into each binary. A folder without sub-folders stays one binary.
# SHARDS <SubFolder>=<n>... runs that sub-folder's binary as n ctest entries <binary>_0 ... of a
# share of its tests each. Sets <Name>_TARGETS in the caller's scope to the binaries made.
function(tesku_test Name)
	cmake_parse_arguments(T "NO_PCH" "TIMEOUT;NO_UNITY;UNITY_BATCH" "SOURCES;DEPS;LABELS;INCLUDES;SUPPORT;DEPENDS;SHARDS" ${ARGN})
	set(Producer "")
	if(NOT T_NO_PCH)
		tesku_test_pch(Producer ${T_DEPS})
	endif()
	tesku_speed_options(T Speed)
	if(NOT T_TIMEOUT)
		set(T_TIMEOUT 600)
	endif()
	set(Binaries "")
	if(T_SOURCES)
		list(APPEND Binaries "${Name}")
		set(Sources_${Name} ${T_SOURCES} ${T_SUPPORT})
	else()
		file(GLOB_RECURSE All RELATIVE "${CMAKE_CURRENT_SOURCE_DIR}" CONFIGURE_DEPENDS
			"${CMAKE_CURRENT_SOURCE_DIR}/*.cpp")
		list(SORT All)
		set(Support ${T_SUPPORT})
		set(Groups "")
		foreach(Source IN LISTS All)
			get_filename_component(FileName "${Source}" NAME)
			if(Source MATCHES "(^|/)Support/" OR FileName MATCHES "(Support|Helpers)\\.cpp$")
				list(APPEND Support "${CMAKE_CURRENT_SOURCE_DIR}/${Source}")
				continue()
			endif()
			if(Source MATCHES "^([^/]+)/")
				set(Group "${Name}_${CMAKE_MATCH_1}")
			else()
				set(Group "${Name}")
			endif()
			if(NOT Group IN_LIST Groups)
				list(APPEND Groups "${Group}")
			endif()
			list(APPEND Sources_${Group} "${CMAKE_CURRENT_SOURCE_DIR}/${Source}")
		endforeach()
		list(LENGTH Groups GroupCount)
		if(GroupCount LESS_EQUAL 1)
			# One binary for the whole folder: support sources are simply part of it.
			list(APPEND Binaries "${Name}")
			set(Sources_${Name} ${Sources_${Groups}} ${Support})
		else()
			set(Binaries ${Groups})
			if(Support)
				add_library(${Name}_Support OBJECT ${Support})
				target_link_libraries(${Name}_Support PUBLIC ${T_DEPS} TeskuTestSupport GTest::gmock)
				target_include_directories(${Name}_Support PUBLIC "${CMAKE_CURRENT_SOURCE_DIR}" ${T_INCLUDES})
				tesku_apply_warnings(${Name}_Support)
				tesku_executable_code(${Name}_Support)
				tesku_speed_up(${Name}_Support "${Producer}" ${Speed})
				foreach(Binary IN LISTS Binaries)
					list(APPEND Sources_${Binary} $<TARGET_OBJECTS:${Name}_Support>)
				endforeach()
			endif()
		endif()
	endif()
	foreach(Binary IN LISTS Binaries)
		add_executable(${Binary} ${Sources_${Binary}})
		target_link_libraries(${Binary} PRIVATE ${T_DEPS} TeskuTestSupport GTest::gmock)
		target_include_directories(${Binary} PRIVATE "${CMAKE_CURRENT_SOURCE_DIR}" ${T_INCLUDES})
		tesku_apply_warnings(${Binary})
		tesku_speed_up(${Binary} "${Producer}" ${Speed})
		if(T_DEPENDS)
			add_dependencies(${Binary} ${T_DEPENDS})
		endif()
		# A binary whose tests take much longer than the others' runs as several ctest entries, each
		# a share of its tests (GoogleTest's own sharding), so its tail runs beside the other suites.
		set(Shards 1)
		foreach(Entry IN LISTS T_SHARDS)
			if(Entry MATCHES "^([^=]+)=([0-9]+)$" AND "${Name}_${CMAKE_MATCH_1}" STREQUAL Binary)
				set(Shards ${CMAKE_MATCH_2})
			endif()
		endforeach()
		set(Tests "")
		if(Shards GREATER 1)
			math(EXPR LastShard "${Shards} - 1")
			foreach(Shard RANGE ${LastShard})
				add_test(NAME ${Binary}_${Shard} COMMAND ${Binary} --gtest_brief=1)
				set_property(TEST ${Binary}_${Shard} APPEND PROPERTY ENVIRONMENT "GTEST_TOTAL_SHARDS=${Shards}" "GTEST_SHARD_INDEX=${Shard}")
				list(APPEND Tests ${Binary}_${Shard})
			endforeach()
		else()
			add_test(NAME ${Binary} COMMAND ${Binary} --gtest_brief=1)
			list(APPEND Tests ${Binary})
		endif()
		foreach(Test IN LISTS Tests)
			set_tests_properties(${Test} PROPERTIES TIMEOUT ${T_TIMEOUT} LABELS "${T_LABELS}")
			if(TESKU_SANITIZE STREQUAL "address")
				# Known allocations of system libraries that are never freed at std::exit.
				set_property(TEST ${Test} APPEND PROPERTY ENVIRONMENT
					"LSAN_OPTIONS=suppressions=${CMAKE_SOURCE_DIR}/Tests/Sanitizers/lsan.supp" "UBSAN_OPTIONS=suppressions=${CMAKE_SOURCE_DIR}/Tests/Sanitizers/ubsan.supp:print_stacktrace=1")
			elseif(TESKU_SANITIZE STREQUAL "thread")
				set_property(TEST ${Test} APPEND PROPERTY ENVIRONMENT
					"TSAN_OPTIONS=suppressions=${CMAKE_SOURCE_DIR}/Tests/Sanitizers/tsan.supp:second_deadlock_stack=1")
			endif()
		endforeach()
	endforeach()
	set(${Name}_TARGETS ${Binaries} PARENT_SCOPE)
endfunction()

# Adds every immediate sub-folder of the current folder that has a CMakeLists.txt and is not
# added yet, in the order given first, then the rest alphabetically.
function(tesku_add_subfolders)
	set(Ordered ${ARGN})
	get_directory_property(Added SUBDIRECTORIES)
	file(GLOB Children RELATIVE "${CMAKE_CURRENT_SOURCE_DIR}" "${CMAKE_CURRENT_SOURCE_DIR}/*")
	list(SORT Children)
	foreach(Child IN LISTS Children)
		if(NOT Child IN_LIST Ordered)
			list(APPEND Ordered "${Child}")
		endif()
	endforeach()
	foreach(Child IN LISTS Ordered)
		if(EXISTS "${CMAKE_CURRENT_SOURCE_DIR}/${Child}/CMakeLists.txt" AND NOT "${CMAKE_CURRENT_SOURCE_DIR}/${Child}" IN_LIST Added)
			add_subdirectory("${Child}")
		endif()
	endforeach()
endfunction()
