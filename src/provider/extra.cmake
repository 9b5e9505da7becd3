# The keyring store asks the secret service over D-Bus whether an item exists.
target_link_libraries(${LIB_TARGET} PUBLIC Qt6::DBus QCoro6::DBus)
