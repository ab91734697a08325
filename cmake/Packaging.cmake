# Packages made by CPack from the installation.
