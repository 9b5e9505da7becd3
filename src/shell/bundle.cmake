# The bundle: `cmake --install <build> --prefix <folder>` writes a relocatable application folder
#   <folder>/bin/skerrow
#   <folder>/share/skerrow/…                 the resources the program reads beside itself
#   <folder>/share/skerrow/bundle.json       who the bundle is (other copies and the updater read it)
#   <folder>/share/applications/<id>.desktop the launcher entry that registers the link scheme
#   <folder>/libexec/skerrow/sing-box        the engine the network helper runs (engine.cmake)
#   <folder>/libexec/skerrow/sing-box.sha256 its digest, which the application compares with the
#                                            helper's copy's instead of reading the engine
# A release is a bundle whose update key is set: -DSKERROW_UPDATE_PUBLIC_KEY=<base64>.
# The build folder has the same shape without the identity and the launcher entry: bin/skerrow,
# the resources staged in share/skerrow as installed here (src/platform/extra.cmake), and the
# engine in libexec/skerrow once the `engine` target has run.

set(SKERROW_UPDATE_PUBLIC_KEY "" CACHE STRING "Ed25519 public key (base64) that updates are checked against; empty for a development build")

file(READ ${PROJECT_SOURCE_DIR}/src/platform/buildinfo.json build_info)
string(JSON application_id GET "${build_info}" applicationId)
string(JSON product_name GET "${build_info}" productName)
string(JSON build_version GET "${build_info}" version)
string(JSON build_number GET "${build_info}" buildNumber)
string(JSON update_feed GET "${build_info}" updateFeed)
string(JSON update_key GET "${build_info}" updatePublicKey)
if(SKERROW_UPDATE_PUBLIC_KEY)
    set(update_key "${SKERROW_UPDATE_PUBLIC_KEY}")
endif()
# A value as a JSON string: a quote or a backslash in it stays text.
function(skerrow_json_string out value)
    string(REPLACE "\\" "\\\\" value "${value}")
    string(REPLACE "\"" "\\\"" value "${value}")
    set(${out} "\"${value}\"" PARENT_SCOPE)
endfunction()
set(identity "{}")
foreach(member application_id:applicationId build_version:version update_key:updatePublicKey update_feed:updateFeed)
    string(REPLACE ":" ";" pair ${member})
    list(GET pair 0 variable)
    list(GET pair 1 key)
    skerrow_json_string(quoted "${${variable}}")
    string(JSON identity SET "${identity}" ${key} "${quoted}")
endforeach()
string(JSON identity SET "${identity}" buildNumber "${build_number}")
file(CONFIGURE OUTPUT ${PROJECT_BINARY_DIR}/generated/bundle.json CONTENT "${identity}\n")
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/src/platform/buildinfo.json)

install(TARGETS skerrow RUNTIME DESTINATION bin)
install(DIRECTORY ${PROJECT_SOURCE_DIR}/resources/ DESTINATION share/skerrow
    USE_SOURCE_PERMISSIONS
    PATTERN symbols EXCLUDE)
install(FILES ${PROJECT_BINARY_DIR}/generated/bundle.json DESTINATION share/skerrow)

# The launcher entry names the program by the folder it is installed to, which is known only
# when installing (the prefix may be given to `cmake --install`).
install(CODE "
    set(prefix \"\${CMAKE_INSTALL_PREFIX}\")
    if(NOT IS_ABSOLUTE \"\${prefix}\")
        get_filename_component(prefix \"\${prefix}\" ABSOLUTE)
    endif()
    set(entry \"\$ENV{DESTDIR}\${prefix}/share/applications/${application_id}.desktop\")
    file(WRITE \"\${entry}\" \"[Desktop Entry]
Type=Application
Name=${product_name}
Comment=A private VPN through a cloud server of your own
Exec=\\\"\${prefix}/bin/skerrow\\\" %u
Icon=\${prefix}/share/skerrow/cloud-bolt_connected.svg
Terminal=false
Categories=Network;
MimeType=x-scheme-handler/skerrow;
StartupNotify=false
\")
    message(STATUS \"Installing: \${entry}\")
")

include(${CMAKE_CURRENT_LIST_DIR}/engine.cmake)
