package body Other is
end Other;
