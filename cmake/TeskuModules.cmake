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

if(TESKU_SANITIZE STREQUAL "address")
	add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer)
	add_link_options(-fsanitize=address,undefined)
elseif(TESKU_SANITIZE STREQUAL "thread")
	add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
	add_link_options(-fsanitize=thread)
endif()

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

# tesku_module(<Name> [PLATFORM] [DEPS targets...] [PRIVATE_DEPS targets...]
#              [LIBS libs...] [PRIVATE_LIBS libs...] [API macro] [NO_PCH])
# A module is a shared library built from Public/ and Private/ of the current folder.
# Platform modules are named after the engine module they stand in for; every module
# exports <UPPERNAME>_API and gets the empty generated headers on its include path.
function(tesku_module Name)
	cmake_parse_arguments(M "PLATFORM;NO_PCH" "API" "DEPS;PRIVATE_DEPS;LIBS;PRIVATE_LIBS;INCLUDES" ${ARGN})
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
	if(M_API)
		set(Api "${M_API}")
	else()
		string(TOUPPER "${Name}_API" Api)
	endif()
	target_compile_definitions(${Name} PUBLIC "${Api}=__attribute__((visibility(\"default\")))")
	target_link_libraries(${Name} PUBLIC ${M_DEPS} ${M_LIBS} PRIVATE ${M_PRIVATE_DEPS} ${M_PRIVATE_LIBS})
	tesku_apply_warnings(${Name})
	tesku_generate_empty_headers("${CMAKE_CURRENT_SOURCE_DIR}")
	if(NOT M_NO_PCH AND TARGET Core AND NOT Name STREQUAL "Core")
		target_precompile_headers(${Name} PRIVATE <CoreMinimal.h>)
	endif()
endfunction()

# tesku_program(<Name> SOURCES... DEPS...)
function(tesku_program Name)
	cmake_parse_arguments(P "" "" "SOURCES;DEPS" ${ARGN})
	add_executable(${Name} ${P_SOURCES})
	target_link_libraries(${Name} PRIVATE ${P_DEPS})
	tesku_apply_warnings(${Name})
endfunction()

# tesku_test(<Name> [SOURCES ...] [DEPS ...] [LABELS ...] [TIMEOUT s]
#            [INCLUDES dirs...] [SUPPORT sources...] [DEPENDS targets...])
# The GoogleTest binaries of one module's test folder. With SOURCES: one binary <Name> of them.
# Without: every immediate sub-folder that holds tests becomes a binary of its own,
# <Name>_<SubFolder> (so a change in one subsystem relinks and reruns only its tests, and a new
# sub-folder is a new binary), and the tests at the folder's top form <Name>. Shared support is
# every .cpp under a Support/ folder or named *Support.cpp or *Helpers.cpp, plus SUPPORT; it is
# compiled once and linked into each binary. A folder without sub-folders stays one binary.
# Sets <Name>_TARGETS in the caller's scope to the binaries made.
function(tesku_test Name)
	cmake_parse_arguments(T "" "TIMEOUT" "SOURCES;DEPS;LABELS;INCLUDES;SUPPORT;DEPENDS" ${ARGN})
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
		if(T_DEPENDS)
			add_dependencies(${Binary} ${T_DEPENDS})
		endif()
		add_test(NAME ${Binary} COMMAND ${Binary} --gtest_brief=1)
		set_tests_properties(${Binary} PROPERTIES TIMEOUT ${T_TIMEOUT} LABELS "${T_LABELS}")
		if(TESKU_SANITIZE STREQUAL "address")
			# Known allocations of system libraries that are never freed at std::exit.
			set_tests_properties(${Binary} PROPERTIES ENVIRONMENT "LSAN_OPTIONS=suppressions=${CMAKE_SOURCE_DIR}/Tests/Sanitizers/lsan.supp")
		endif()
	endforeach()
	set(${Name}_TARGETS ${Binaries} PARENT_SCOPE)
endfunction()

# Adds every immediate sub-folder of the current folder that has a CMakeLists.txt,
# in the order given first, then the rest alphabetically.
function(tesku_add_subfolders)
	set(Ordered ${ARGN})
	file(GLOB Children RELATIVE "${CMAKE_CURRENT_SOURCE_DIR}" "${CMAKE_CURRENT_SOURCE_DIR}/*")
	list(SORT Children)
	foreach(Child IN LISTS Children)
		if(NOT Child IN_LIST Ordered)
			list(APPEND Ordered "${Child}")
		endif()
	endforeach()
	foreach(Child IN LISTS Ordered)
		if(EXISTS "${CMAKE_CURRENT_SOURCE_DIR}/${Child}/CMakeLists.txt")
			add_subdirectory("${Child}")
		endif()
	endforeach()
endfunction()
